/*
 * Tests the INI document from text to disk: parsing, lookup, editing, serializing, and reading and
 * writing the file. Most tables feed text to ParseIni, change it through setValue and compare the
 * bytes from SerializeIni, since an edit may touch only the line it is about. Written values are
 * then parsed again, which ties the quoting on output to the unquoting on input. The last tests go
 * through WriteIniFile and ReadIniFile and provoke failures with directories, permissions and a
 * file size limit, to see that the old file survives. That limit holds for the whole process and
 * has to be lifted before any check can end the test.
 */
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

#include <sys/resource.h>
#include <unistd.h>

#include "settings/inifile.h"

using namespace Settings;

namespace {

// One setValue call of a table row. The constructor takes C strings so that a row can list its
// writes in plain braces.
struct Write {
    Write(const char *s, const char *k, const char *v)
        : section(QString::fromUtf8(s))
        , key(QString::fromUtf8(k))
        , value(QString::fromUtf8(v)) {}
    QString section, key, value;
};

QStringList names(std::initializer_list<const char *> items) {
    QStringList list;
    for (const char *item : items)
        list.append(QString::fromUtf8(item));
    return list;
}

// Gives empty bytes when the file cannot be opened, so comparing with a non-empty text also proves
// that the file is there.
QByteArray readAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Sets files up without WriteIniFile, so that a test does not depend on the code it checks.
bool writeAll(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// Makes the list usable as a test data column. It has to stand outside the unnamed namespace and
// before the first use of the type.
Q_DECLARE_METATYPE(QList<Write>)

class TestIniFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void read_data();
    void read();
    void write_data();
    void write();
    void unchangedTextStaysByteForByte_data();
    void unchangedTextStaysByteForByte();
    void valuesReadBackAsWritten_data();
    void valuesReadBackAsWritten();
    void refusesWhatCannotStandOnALine_data();
    void refusesWhatCannotStandOnALine();
    void listsSectionsAndKeys();
    void anyInputIsSafe();
    void missingFileIsNoError();
    void writesFileAndDirectory();
    void unwritablePlacesGiveAClearError();
    void readOnlyDirectoryLeavesFileIntact();
    void failedWriteLeavesFileIntact_data();
    void failedWriteLeavesFileIntact();
};

void TestIniFile::read_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value"); // null: missing

    const QByteArray options = "[Options]\nLink logging=1\nLink check=30\n";
    QTest::newRow("key with spaces") << options << "Options"
                                     << "Link logging"
                                     << "1";
    QTest::newRow("section and key in any case") << options << "OPTIONS"
                                                 << "link LOGGING"
                                                 << "1";
    // QString() is null and stands for "not found", while "" is an empty string that is not null
    // and stands for a key with an empty value. read() tells the two apart with isNull.
    QTest::newRow("missing key") << options << "Options"
                                 << "Autoreconnect" << QString();
    QTest::newRow("missing section") << options << "Quota"
                                     << "Link check" << QString();
    QTest::newRow("blanks around name and value")
        << QByteArray("  [ Options ]  \n \t Link logging \t =  1 \t\n") << "Options"
        << "Link logging"
        << "1";
    QTest::newRow("empty value is present") << QByteArray("[Quota]\nGBQuota=\n") << "Quota"
                                            << "GBQuota"
                                            << "";
    // The line is split at its first =, and later ones belong to the value.
    QTest::newRow("value holding =") << QByteArray("[A]\nk=a=b\n") << "A"
                                     << "k"
                                     << "a=b";
    // Blanks are trimmed outside the quotes only, so quoting is the way to keep them at the ends
    // of a value.
    QTest::newRow("double quotes dropped") << QByteArray("[A]\nk=\" x \"\n") << "A"
                                           << "k"
                                           << " x ";
    QTest::newRow("single quotes dropped") << QByteArray("[A]\nk='x'\n") << "A"
                                           << "k"
                                           << "x";
    QTest::newRow("unmatched quotes kept") << QByteArray("[A]\nk=\"x'\n") << "A"
                                           << "k"
                                           << "\"x'";
    // One character cannot be both the opening and the closing quote, so a pair needs a length of
    // at least two.
    QTest::newRow("lone quote kept") << QByteArray("[A]\nk=\"\n") << "A"
                                     << "k"
                                     << "\"";
    // Names match in any case, which makes K a second k, and the first one wins.
    QTest::newRow("first of two keys") << QByteArray("[A]\nk=1\nK=2\n") << "A"
                                       << "k"
                                       << "1";
    QTest::newRow("first of two sections") << QByteArray("[A]\nk=1\n[a]\nk=2\nj=3\n") << "A"
                                           << "k"
                                           << "1";
    // Sections of the same name are not merged: lookup stops at the first [A], so j is missing
    // although it stands in the file.
    QTest::newRow("second section of a name unseen") << QByteArray("[A]\nk=1\n[a]\nj=3\n") << "A"
                                                     << "j" << QString();
    QTest::newRow("key before any section") << QByteArray("k=1\n[A]\n") << "A"
                                            << "k" << QString();
    QTest::newRow("comment is no key") << QByteArray("[A]\n;k=1\n") << "A"
                                       << ";k" << QString();
    QTest::newRow("line without =") << QByteArray("[A]\nk\n") << "A"
                                    << "k" << QString();
    QTest::newRow("key of another section") << QByteArray("[A]\n[B]\nk=1\n") << "A"
                                            << "k" << QString();
    // Without a closing bracket the name runs to the end of the line.
    QTest::newRow("header without bracket") << QByteArray("[A\nk=1\n") << "A"
                                            << "k"
                                            << "1";
    // Whatever follows the closing bracket is no part of the name.
    QTest::newRow("text after bracket") << QByteArray("[A] ; note\nk=1\n") << "A"
                                        << "k"
                                        << "1";
    QTest::newRow("CR LF") << QByteArray("[A]\r\nk=1\r\n") << "A"
                           << "k"
                           << "1";
    // If the mark were not skipped, the first line would not begin with [ and the section would be
    // lost.
    QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF[A]\nk=1\n") << "A"
                                     << "k"
                                     << "1";
    QTest::newRow("UTF-8 value") << QByteArray("[A]\nk=caf\xC3\xA9\n") << "A"
                                 << "k" << QStringLiteral("caf\u00e9");
    // A lone E9 before the line end is not valid UTF-8, so the byte is taken as Latin-1 and gives
    // the same text as the row above.
    QTest::newRow("Latin-1 value") << QByteArray("[A]\nk=caf\xE9\n") << "A"
                                   << "k" << QStringLiteral("caf\u00e9");
    QTest::newRow("no final line end") << QByteArray("[A]\nk=1") << "A"
                                       << "k"
                                       << "1";
}

void TestIniFile::read() {
    QFETCH(QByteArray, text);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    const auto document = ParseIni(text);
    const auto found = document.value(section, key);
    // Presence is compared before the value, so a missing key and an empty value cannot pass for
    // each other.
    QCOMPARE(found.has_value(), !value.isNull());
    if (found)
        QCOMPARE(*found, value);
    // The overload with a fallback has to agree with the optional one; an empty value that is
    // present does not trigger the fallback.
    QCOMPARE(document.value(section, key, QStringLiteral("fallback")),
             value.isNull() ? QStringLiteral("fallback") : value);
}

void TestIniFile::write_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QList<Write>>("writes");
    QTest::addColumn<QByteArray>("expected");

    // Version is written after Options was opened and still lands under Program: a key joins its
    // section, and only a new section goes to the end.
    QTest::newRow("fresh file: sections in write order")
        << QByteArray()
        << QList<Write>{{"Program", "Name", "x"},
                        {"Options", "Link logging", "1"},
                        {"Program", "Version", "1.2.0.3"},
                        {"Options", "Link check", "15"}}
        << QByteArray("[Program]\nName=x\nVersion=1.2.0.3\n[Options]\nLink logging=1\nLink check=15\n");
    // The name keeps its capitals, but the line is built anew, so the blanks around = go. The
    // comments before and after it stay in place.
    QTest::newRow("key rewritten where it stands, keeping its spelling")
        << QByteArray("; mine\n[options]\nLINK LOGGING = 0\n; keep\nOther=7\n")
        << QList<Write>{{"Options", "Link logging", "1"}}
        << QByteArray("; mine\n[options]\nLINK LOGGING=1\n; keep\nOther=7\n");
    // The new line goes directly below x=1, not before the next header, so the blank line and the
    // comment about B stay with B.
    QTest::newRow("new key after the section's last key")
        << QByteArray("[A]\nx=1\n\n; about B\n[B]\ny=2\n") << QList<Write>{{"A", "z", "3"}}
        << QByteArray("[A]\nx=1\nz=3\n\n; about B\n[B]\ny=2\n");
    // With no key to follow, the new line goes directly below the header, ahead of the comment.
    QTest::newRow("new key in a section without keys")
        << QByteArray("[A]\n; nothing yet\n[B]\n") << QList<Write>{{"A", "z", "3"}}
        << QByteArray("[A]\nz=3\n; nothing yet\n[B]\n");
    QTest::newRow("new section at the end") << QByteArray("[A]\nx=1\n\n") << QList<Write>{{"B", "y", "2"}}
                                            << QByteArray("[A]\nx=1\n\n[B]\ny=2\n");
    // The old last line has to get a line end first, or the result would read x=1y=2.
    QTest::newRow("last line without line end")
        << QByteArray("[A]\nx=1") << QList<Write>{{"A", "y", "2"}} << QByteArray("[A]\nx=1\ny=2\n");
    QTest::newRow("rewritten last line keeps its missing line end")
        << QByteArray("[A]\nx=1") << QList<Write>{{"A", "x", "2"}} << QByteArray("[A]\nx=2");
    // The line end is taken from the text, both for a key in an old section and for the header and
    // key of a new one.
    QTest::newRow("CR LF file: new lines in CR LF")
        << QByteArray("[A]\r\nx=1\r\n") << QList<Write>{{"A", "y", "2"}, {"B", "z", "3"}}
        << QByteArray("[A]\r\nx=1\r\ny=2\r\n[B]\r\nz=3\r\n");
    // Lines that are not edited keep their raw bytes, even those that are not valid UTF-8, and
    // each line keeps its own end: CR LF after [A], LF after x.
    QTest::newRow("other lines untouched")
        << QByteArray("\xEF\xBB\xBFjunk\x01\xFF\n[A]\r\nbad line\nx=1\n") << QList<Write>{{"A", "x", "2"}}
        << QByteArray("\xEF\xBB\xBFjunk\x01\xFF\n[A]\r\nbad line\nx=2\n");
    // Unquoted, the blanks would be trimmed on reading and the value would come back as a.
    QTest::newRow("value with blanks quoted")
        << QByteArray() << QList<Write>{{"A", "x", " a "}} << QByteArray("[A]\nx=\" a \"\n");
    // Reading drops one pair of quotes, so a value with a pair of its own needs another around it
    // to come back whole.
    QTest::newRow("value in quotes quoted again")
        << QByteArray() << QList<Write>{{"A", "x", "\"a\""}} << QByteArray("[A]\nx=\"\"a\"\"\n");
    QTest::newRow("empty value") << QByteArray() << QList<Write>{{"A", "x", ""}} << QByteArray("[A]\nx=\n");
}

void TestIniFile::write() {
    QFETCH(QByteArray, text);
    QFETCH(QList<Write>, writes);
    QFETCH(QByteArray, expected);
    auto document = ParseIni(text);
    for (const auto &w : writes)
        QVERIFY(document.setValue(w.section, w.key, w.value));
    QCOMPARE(SerializeIni(document), expected);
    // The expected text is read back for each write, which works because no row sets the same key
    // twice. A row that did would fail here on its earlier value.
    for (const auto &w : writes)
        QCOMPARE(ParseIni(expected).value(w.section, w.key), std::optional<QString>(w.value));
}

void TestIniFile::unchangedTextStaysByteForByte_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("blank lines") << QByteArray("\n\n\r\n");
    // Has CR LF, LF and lone CR in one text; none of them may be turned into another.
    QTest::newRow("mixed line ends") << QByteArray("[A]\r\nx=1\ny=2\r\n\rz\r");
    QTest::newRow("byte order mark only") << QByteArray("\xEF\xBB\xBF");
    QTest::newRow("NUL and high bytes") << QByteArray("[A\0]\nk\0=\xFF\xFE\n", 14);
}

void TestIniFile::unchangedTextStaysByteForByte() {
    QFETCH(QByteArray, text);
    // No value is set between parsing and serializing, so any difference comes from the round trip
    // itself.
    QCOMPARE(SerializeIni(ParseIni(text)), text);
}

void TestIniFile::valuesReadBackAsWritten_data() {
    QTest::addColumn<QString>("value");
    // Mixes values that need quotes to survive, such as those with blanks at an end or a matching
    // pair of quotes, with those that merely look like INI syntax, such as [x] or ;x, which are
    // harmless after the =.
    for (const char *v : {"", " ", "a b", " lead", "trail ", "\"", "''", "\"x\"", "'x'", "\"x'", "x=y", "[x]",
                          ";x", "\t tab \t", "\"\"\"", "C:\\Program Files\\"})
        QTest::newRow(v) << QString::fromUtf8(v);
    // Ends in a no-break space, which Qt counts as white space when trimming, so it would be lost
    // if only ASCII blanks led to quoting.
    QTest::newRow("non-ASCII") << QStringLiteral("\u00e9\u4e2d\u00a0");
}

void TestIniFile::valuesReadBackAsWritten() {
    QFETCH(QString, value);
    IniDocument document;
    QVERIFY(document.setValue(u"A", u"k", value));
    QCOMPARE(ParseIni(SerializeIni(document)).value(u"A", u"k"), std::optional<QString>(value));
    // and once more over the existing line
    auto again = ParseIni(SerializeIni(document));
    // Other capitals for section and key have to lead to the same line.
    QVERIFY(again.setValue(u"a", u"K", value));
    QCOMPARE(ParseIni(SerializeIni(again)).value(u"A", u"k"), std::optional<QString>(value));
    // Header and key make two lines. A third would be a duplicate key, which the value check above
    // cannot notice, since the first key wins and holds the same value.
    QCOMPARE(again.lineCount(), 2);
}

void TestIniFile::refusesWhatCannotStandOnALine_data() {
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    // The rows hold text that would be read back as something else: a line break would start a new
    // line, [k would be a header and ;k a comment, and the blank in "k " would be trimmed, so the
    // key could not be found again.
    QTest::newRow("value with LF") << "A"
                                   << "k"
                                   << "a\nb";
    QTest::newRow("value with CR") << "A"
                                   << "k"
                                   << "a\rb";
    QTest::newRow("key with =") << "A"
                                << "k="
                                << "v";
    QTest::newRow("key with line break") << "A"
                                         << "k\n[B]"
                                         << "v";
    QTest::newRow("key starting with [") << "A"
                                         << "[k"
                                         << "v";
    QTest::newRow("key starting with ;") << "A"
                                         << ";k"
                                         << "v";
    QTest::newRow("key with blanks at its end") << "A"
                                                << "k "
                                                << "v";
    QTest::newRow("empty key") << "A"
                               << ""
                               << "v";
    // Written as [A]], this name would end at the first bracket and be read as A.
    QTest::newRow("section with ]") << "A]"
                                    << "k"
                                    << "v";
    QTest::newRow("section with line break") << "A\nk=1"
                                             << "k"
                                             << "v";
    QTest::newRow("empty section") << ""
                                   << "k"
                                   << "v";
}

void TestIniFile::refusesWhatCannotStandOnALine() {
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    const QByteArray text = "[A]\nk=old\n";
    auto document = ParseIni(text);
    QVERIFY(!document.setValue(section, key, value));
    // A refused write must leave no trace, so everything has to be checked before the first
    // change. A section added ahead of the check on the key, for example, would show up here.
    QCOMPARE(SerializeIni(document), text);
}

void TestIniFile::listsSectionsAndKeys() {
    // x=0 stands before any section and c is commented out, so neither is listed.
    const auto document =
        ParseIni("x=0\n[Program]\nName=a\n;c=1\n[Options]\nLink logging=1\nLink check=3\n[program]\n");
    // Headers are listed as they stand, repeated ones included, although lookup by name reaches
    // only the first. That is why keyNames below gives Name for Program and not the empty list of
    // the last section.
    QCOMPARE(document.sectionNames(), names({"Program", "Options", "program"}));
    QCOMPARE(document.keyNames(u"options"), names({"Link logging", "Link check"}));
    QCOMPARE(document.keyNames(u"Program"), names({"Name"}));
    QVERIFY(document.keyNames(u"Quota").isEmpty());
    QVERIFY(document.contains(u"Program", u"name"));
}

void TestIniFile::anyInputIsSafe() {
    // Bytes drawn mostly from the characters that give an INI its structure.
    static constexpr char alphabet[] = "[]=;\"' \t\r\n\nab\xEF\xBB\xBF\xFF";
    // The fixed seed gives the same texts in each run, so a failure can be repeated.
    QRandomGenerator random(20240305);
    for (int round = 0; round < 3000; ++round) {
        // The upper bound is exclusive, so the length runs from 0 to 119 bytes. The bytes start
        // out uninitialized and are all set by the loop below.
        QByteArray text(random.bounded(0, 120), Qt::Uninitialized);
        // About one byte in eight has any value, the others come from the alphabet. The - 1 leaves
        // out the zero byte at its end, and \n stands there twice to give more lines.
        for (auto &c : text)
            c = random.bounded(8) == 0 ? char(random.bounded(256))
                                       : alphabet[random.bounded(int(sizeof alphabet) - 1)];
        auto document = ParseIni(text);
        QCOMPARE(SerializeIni(document), text);
        // Each listed name has to be found again by lookup, also when a section or key occurs more
        // than once or has odd bytes in its name.
        for (const auto &section : document.sectionNames())
            for (const auto &key : document.keyNames(section))
                QVERIFY(document.value(section, key).has_value());
        // The value has a blank in front and a lone quote at its end, so it comes back whole only
        // if it is quoted. A refusal is accepted here, and the round then ends without this check.
        if (document.setValue(u"Options", u"Link logging", QStringLiteral(" v\"")))
            QCOMPARE(ParseIni(SerializeIni(document)).value(u"Options", u"Link logging"),
                     std::optional<QString>(QStringLiteral(" v\"")));
    }
}

void TestIniFile::missingFileIsNoError() {
    QTemporaryDir dir;
    const auto read = ReadIniFile(dir.filePath(QStringLiteral("none.ini")));
    // No file is told apart from an unreadable one: found is false and error stays empty, so a
    // first start need not look like a failure.
    QVERIFY(!read.found);
    QVERIFY(read.error.isEmpty());
    QVERIFY(read.document.isEmpty());
}

void TestIniFile::writesFileAndDirectory() {
    QTemporaryDir dir;
    // Neither a nor b exists yet, so both have to be created.
    const QString path = dir.filePath(QStringLiteral("a/b/velmora.ini"));
    auto document = ParseIni("; kept\n");
    QVERIFY(document.setValue(u"Options", u"Link logging", u"1"));
    const auto written = WriteIniFile(path, document);
    QVERIFY2(written.ok, qPrintable(written.error));
    QCOMPARE(readAll(path), QByteArray("; kept\n[Options]\nLink logging=1\n"));
    const auto read = ReadIniFile(path);
    QVERIFY(read.found);
    QCOMPARE(read.document.value(u"options", u"link logging"), std::optional<QString>(QStringLiteral("1")));
    // Hidden files are listed too, so a temporary file left behind would show.
    QCOMPARE(QDir(dir.filePath(QStringLiteral("a/b"))).entryList(QDir::Files | QDir::Hidden),
             names({"velmora.ini"}));
}

void TestIniFile::unwritablePlacesGiveAClearError() {
    QTemporaryDir dir;
    auto document = ParseIni("[A]\nk=1\n");

    // A directory takes the place of the file itself. Writing must fail without removing it, and
    // reading must report it as found but with an error.
    const QString directory = dir.filePath(QStringLiteral("velmora.ini"));
    QVERIFY(QDir().mkpath(directory));
    auto result = WriteIniFile(directory, document);
    QVERIFY(!result.ok);
    QVERIFY2(
        result.error.startsWith(QStringLiteral("Unable to write to ") + directory + QStringLiteral(": ")),
        qPrintable(result.error));
    QVERIFY(QFileInfo(directory).isDir());
    const auto read = ReadIniFile(directory);
    QVERIFY(read.found);
    QVERIFY(!read.error.isEmpty());

    // Here a plain file stands where the parent directory should be, so no directory can be made
    // below it.
    const QString plainFile = dir.filePath(QStringLiteral("file"));
    QVERIFY(writeAll(plainFile, "x"));
    result = WriteIniFile(plainFile + QStringLiteral("/velmora.ini"), document);
    QVERIFY(!result.ok);
    QVERIFY2(result.error.startsWith(QStringLiteral("Unable to write to ")), qPrintable(result.error));
    QCOMPARE(readAll(plainFile), QByteArray("x"));
}

void TestIniFile::readOnlyDirectoryLeavesFileIntact() {
    if (::geteuid() == 0)
        QSKIP("permissions do not bind root; failedWriteLeavesFileIntact covers the failure");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("velmora.ini"));
    QVERIFY(writeAll(path, "[A]\nk=old\n"));
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner));
    // Without write permission on the directory no file can be created or renamed in it, and the
    // file itself is read-only, so writing in place fails as well.
    QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const auto result = WriteIniFile(path, ParseIni("[A]\nk=new\n"));
    // Permissions are restored before the checks, because a failed check returns at once and the
    // temporary directory could then not be emptied.
    QFile::setPermissions(dir.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY(!result.ok);
    QVERIFY2(result.error.startsWith(QStringLiteral("Unable to write to ") + path), qPrintable(result.error));
    QCOMPARE(readAll(path), QByteArray("[A]\nk=old\n"));
}

void TestIniFile::failedWriteLeavesFileIntact_data() {
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("size");
    // The size is the length of the value, so the whole text is slightly longer; both rows go well
    // past their limit.
    QTest::newRow("large text") << 4096 << 100000;
    // A short text sits in a write buffer until the end, where a short write is easy to miss.
    QTest::newRow("short text") << 200 << 1000;
}

void TestIniFile::failedWriteLeavesFileIntact() {
    QFETCH(int, limit);
    QFETCH(int, size);
    // A file size limit makes the write fail part-way, as a full disk would; the old file must
    // survive whole and no temporary file may stay behind. Root is bound by this limit too.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("velmora.ini"));
    const QByteArray original = "; mine\n[A]\nk=old\n";
    QVERIFY(writeAll(path, original));
    IniDocument big = ParseIni(original);
    QVERIFY(big.setValue(u"A", u"k", QString(size, QLatin1Char('x'))));

    rlimit saved{};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process. While it is ignored, a write past the limit fails with
    // an error that WriteIniFile can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered. The hard one stays as it was, so the old value can be set
    // again without privileges.
    small.rlim_cur = rlim_t(limit);
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is only stored here and checked after limit and handler are restored. A failed
    // check in between would return and leave the limit in force for whatever the process writes
    // next.
    const auto result = WriteIniFile(path, big);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY(!result.ok);
    QVERIFY2(result.error.startsWith(QStringLiteral("Unable to write to ") + path + QStringLiteral(": ")),
             qPrintable(result.error));
    QCOMPARE(readAll(path), original);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), names({"velmora.ini"}));
}

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
