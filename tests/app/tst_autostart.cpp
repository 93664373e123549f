/*
 * Tests the autostart entry, a desktop file that `App::Autostart` writes below a configuration
 * directory, and the quoting of its Exec value. The tests that touch files work in a temporary
 * directory passed to `Autostart`, so the user's own entry is not changed. They write or prepare
 * an entry, then compare what `enabled()` reports with the file on disk. An entry written by the
 * program must also pass `desktop-file-validate`, which has to be installed.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "app/autostart.h"

using App::Autostart;

namespace {

QByteArray readAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A short write counts as failure too. The file is closed on return, so the content is on disk
// before the test reads it.
bool writeFile(const QString &path, const QByteArray &content) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// desktop-file-validate's verdict on a file: empty when it passes, its complaint otherwise.
QString validate(const QString &path) {
    QProcess process;
    // With the channels merged, a complaint counts whether the tool prints it to standard output
    // or standard error.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("desktop-file-validate"), {path});
    // `waitForFinished` also returns false when the program could not be started, so a missing
    // tool fails the test instead of passing it.
    if (!process.waitForFinished(30000))
        return QStringLiteral("desktop-file-validate did not finish");
    const QString output = QString::fromUtf8(process.readAll());
    // Output fails the file even with exit status 0, so a mere warning counts. With a bad status
    // and no output the number is returned, since an empty string would mean a pass.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 || !output.isEmpty())
        return output.isEmpty() ? QStringLiteral("exit status %1").arg(process.exitCode()) : output;
    return {};
}

} // namespace

// Qt Test pairs a test with its rows by name: `x_data` runs before `x`, so the two have to be
// renamed together.
class TestAutostart : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void followsXdgConfigHome();
    void writesAndRemovesTheEntry_data();
    void writesAndRemovesTheEntry();
    void desktopSwitchesTheEntryOff_data();
    void desktopSwitchesTheEntryOff();
    void reportsWhatItCannotWrite();
    void quotesTheExecArgument_data();
    void quotesTheExecArgument();
};

void TestAutostart::followsXdgConfigHome() {
    QTemporaryDir config;
    QVERIFY(config.isValid());
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    const QString home = Autostart::DefaultConfigHome();
    // Restored before the first comparison, because a failed QCOMPARE leaves the function at once
    // and later tests would see the changed variable. A null value means it was unset, which
    // differs from being set to nothing.
    if (saved.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", saved);
    QCOMPARE(home, config.path());
    QCOMPARE(Autostart(home, QStringLiteral("/usr/bin/velmora")).path(),
             config.path() + QStringLiteral("/autostart/org.velmora.Velmora.desktop"));
}

void TestAutostart::writesAndRemovesTheEntry_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("exec");
    QTest::newRow("installed") << QStringLiteral("/usr/bin/velmora") << QStringLiteral("/usr/bin/velmora");
    QTest::newRow("space in the path") << QStringLiteral("/opt/Velmora Utility/bin/velmora")
                                       << QStringLiteral("\"/opt/Velmora Utility/bin/velmora\"");
    // The dollar is escaped for the quoted argument, and that backslash is doubled again for the
    // desktop file, so `a$b` ends up with two backslashes before the dollar. The percent sign is
    // doubled because a single one starts a field code.
    QTest::newRow("dollar and percent")
        << QStringLiteral("/home/a$b/100%/velmora") << QStringLiteral("\"/home/a\\\\$b/100%%/velmora\"");
}

void TestAutostart::writesAndRemovesTheEntry() {
    QFETCH(QString, program);
    QFETCH(QString, exec);
    QTemporaryDir config;
    QVERIFY(config.isValid());
    const Autostart autostart(config.path(), program);
    QVERIFY(!autostart.enabled());
    QCOMPARE(autostart.setEnabled(false), QString()); // nothing there to remove

    QCOMPARE(autostart.setEnabled(true), QString()); // the autostart directory is made as well
    QVERIFY(autostart.enabled());
    const QByteArray text = readAll(autostart.path());
    // The line breaks on both sides pin the whole line, so a value with something extra at its end
    // does not pass.
    QVERIFY2(text.contains("\nExec=" + exec.toUtf8() + '\n'), text.constData());
    QVERIFY(text.startsWith("[Desktop Entry]\nType=Application\nName=Velmora Utility\n"));
    QVERIFY(text.contains("\nIcon=org.velmora.Velmora\n"));
    const QString verdict = validate(autostart.path());
    QVERIFY2(verdict.isEmpty(), qPrintable(verdict));

    QCOMPARE(autostart.setEnabled(true), QString()); // again: the same entry
    QCOMPARE(readAll(autostart.path()), text);

    QCOMPARE(autostart.setEnabled(false), QString());
    QVERIFY(!QFile::exists(autostart.path()));
    QVERIFY(!autostart.enabled());
}

void TestAutostart::desktopSwitchesTheEntryOff_data() {
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("plain") << QByteArray("[Desktop Entry]\nType=Application\nExec=velmora\n") << true;
    QTest::newRow("hidden") << QByteArray("[Desktop Entry]\nType=Application\nExec=velmora\nHidden=true\n")
                            << false;
    QTest::newRow("hidden false") << QByteArray("[Desktop Entry]\nExec=velmora\nHidden=false\n") << true;
    QTest::newRow("gnome off") << QByteArray(
                                      "[Desktop Entry]\nExec=velmora\nX-GNOME-Autostart-enabled=false\n")
                               << false;
    // Blanks around the equals sign do not change the key or its value.
    QTest::newRow("gnome off with spaces")
        << QByteArray("[Desktop Entry]\nExec=velmora\nX-GNOME-Autostart-enabled = false\n") << false;
    // `Hidden=true` stands below a second group header here, so it does not switch the main entry
    // off.
    QTest::newRow("another group's key")
        << QByteArray("[Desktop Entry]\nExec=velmora\n[Desktop Action quit]\nHidden=true\n") << true;
}

void TestAutostart::desktopSwitchesTheEntryOff() {
    QFETCH(QByteArray, entry);
    QFETCH(bool, enabled);
    QTemporaryDir config;
    QVERIFY(config.isValid());
    const Autostart autostart(config.path(), QStringLiteral("/usr/bin/velmora"));
    // `writeFile` makes no directories, so the folder has to exist first.
    QVERIFY(QDir().mkpath(config.filePath(QStringLiteral("autostart"))));
    QVERIFY(writeFile(autostart.path(), entry));
    QCOMPARE(autostart.enabled(), enabled);
    // Checking the item again writes the program's own entry, which is on.
    QCOMPARE(autostart.setEnabled(true), QString());
    QVERIFY(autostart.enabled());
}

void TestAutostart::reportsWhatItCannotWrite() {
    QTemporaryDir config;
    QVERIFY(config.isValid());
    // A plain file where the autostart directory belongs.
    QVERIFY(writeFile(config.filePath(QStringLiteral("autostart")), "not a directory\n"));
    const Autostart autostart(config.path(), QStringLiteral("/usr/bin/velmora"));
    const QString failure = autostart.setEnabled(true);
    // Only the start is compared, as the rest of the message is not fixed by this test.
    QVERIFY(failure.startsWith(QStringLiteral("Cannot create the directory ")));
    QVERIFY(!autostart.enabled());
}

void TestAutostart::quotesTheExecArgument_data() {
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("value");
    // The values are what the desktop file holds, under a further layer of C++ escapes. One
    // backslash becomes four: doubled for the quoted argument, then doubled for the file. A single
    // quote or a tilde needs the quotes but no escape, and a percent sign is doubled without being
    // quoted.
    const struct {
        const char *name;
        const char *argument;
        const char *value;
    } rows[] = {
        {"plain", "/usr/bin/velmora", "/usr/bin/velmora"},
        {"space", "/a b/velmora", "\"/a b/velmora\""},
        {"double quote", "/a\"b", "\"/a\\\\\"b\""},
        {"backquote", "/a`b", "\"/a\\\\`b\""},
        {"backslash", "/a\\b", "\"/a\\\\\\\\b\""},
        {"single quote", "/a'b", "\"/a'b\""},
        {"percent alone", "/a%b", "/a%%b"},
        {"tilde", "~/velmora", "\"~/velmora\""},
    };
    for (const auto &row : rows)
        QTest::newRow(row.name) << QString::fromUtf8(row.argument) << QString::fromUtf8(row.value);
}

void TestAutostart::quotesTheExecArgument() {
    QFETCH(QString, argument);
    QFETCH(QString, value);
    QCOMPARE(App::DesktopExecArgument(argument), value);
}

QTEST_GUILESS_MAIN(TestAutostart)
#include "tst_autostart.moc"
