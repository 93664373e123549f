/*
 * Checks how the lines of a pane leave the program: which pane a button acts on, what name a saved
 * file gets, the exact bytes written, and how lines are cut for printing. The functions are called
 * directly, with no window. savePane writes the file and reports what the caller still has to do:
 * lines to append to the pane, a flag to clear, or an error to show. Tests that write files do so
 * in a temporary folder of their own, which goes away with the test.
 */
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "output/paneoutput.h"

using namespace Output;

class TestPaneOutput : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void buttons_data();
    void buttons();
    void dialogSettings();
    void defaultExtension_data();
    void defaultExtension();
    void savedBytes();
    void emptyPaneGivesEmptyFile();
    void savingTheDebugLogTwice();
    void savingTheConnectionLogClearsItsFlag();
    void failedSaveKeepsTheFlagAndTheOldFile();
    void readOnlyFileIsRefused();
    void printPagesHoldEveryLine();
    void longLinesGoOnOverPrintedLines_data();
    void longLinesGoOnOverPrintedLines();
};

// Enum values travel as plain ints, so that -1 can stand in the same column as real panes and the
// enums need no registration with the meta-type system.
void TestPaneOutput::buttons_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("pane"); // -1: does nothing
    QTest::newRow("copy addr") << QStringLiteral("AddrTableCopy_But") << int(Action::Copy)
                               << int(Pane::AddrTable);
    QTest::newRow("save route") << QStringLiteral("RouteTableSave_But") << int(Action::Save)
                                << int(Pane::RouteTable);
    QTest::newRow("print media") << QStringLiteral("MediaTablePrint_But") << int(Action::Print)
                                 << int(Pane::MediaTable);
    QTest::newRow("save tcp") << QStringLiteral("TCPSave_But") << int(Action::Save) << int(Pane::TcpTable);
    QTest::newRow("print udp") << QStringLiteral("UDPTablePrint_But") << int(Action::Print)
                               << int(Pane::UdpTable);
    QTest::newRow("save conn log") << QStringLiteral("SaveLog_But") << int(Action::Save)
                                   << int(Pane::LinkLog);
    QTest::newRow("clear conn log") << QStringLiteral("ClearLog_But") << int(Action::Clear)
                                    << int(Pane::LinkLog);
    QTest::newRow("clear debug") << QStringLiteral("DebugLogClear_But") << int(Action::Clear)
                                 << int(Pane::DebugLog);
    QTest::newRow("save debug") << QStringLiteral("SaveDebugLog_But") << int(Action::Save)
                                << int(Pane::DebugLog);
    QTest::newRow("copy debug") << QStringLiteral("DebugLogCopy_But") << int(Action::Copy)
                                << int(Pane::DebugLog);
    QTest::newRow("print debug") << QStringLiteral("DebugPrint_But") << int(Action::Print)
                                 << int(Pane::DebugLog);
    // A known button is not enough: the action must match too. The same TCPSave_But gives the TCP
    // pane under Save above and nothing under Copy here.
    QTest::newRow("copy with a save button") << QStringLiteral("TCPSave_But") << int(Action::Copy) << -1;
    // Both rows that clear something name a log, and a table's button combined with Clear must
    // find no pane.
    QTest::newRow("clear a table") << QStringLiteral("UDPTableCopy_But") << int(Action::Clear) << -1;
    QTest::newRow("unknown") << QStringLiteral("GetValues_But") << int(Action::Save) << -1;
}

void TestPaneOutput::buttons() {
    QFETCH(QString, button);
    QFETCH(int, action);
    QFETCH(int, pane);
    const auto found = paneForButton(button, Action(action));
    // The -1 must be caught before the cast, since it is no value of Pane. Such rows expect an
    // empty optional.
    if (pane < 0)
        QCOMPARE(found, std::nullopt);
    else
        QCOMPARE(found, Pane(pane));
}

void TestPaneOutput::dialogSettings() {
    const auto s = saveDialogSettings(Pane::TcpTable);
    QCOMPARE(s.defaultSuffix, QStringLiteral("log"));
    QCOMPARE(s.nameFilters,
             QStringList({QStringLiteral("Log file (*.log)"), QStringLiteral("Text file (*.txt)"),
                          QStringLiteral("Any file (*.*)")}));
    QCOMPARE(s.proposedName, QStringLiteral("velmora_tcptable"));
    const QStringList names{QStringLiteral("velmora_addrtable"),  QStringLiteral("velmora_routetable"),
                            QStringLiteral("velmora_mediatable"), QStringLiteral("velmora_tcptable"),
                            QStringLiteral("velmora_udptable"),   QStringLiteral("velmora_connlog"),
                            QStringLiteral("velmora_debuglog")};
    // Casting the counter ties this list to the numbering of Pane, from 0 for the address table to
    // 6 for the debug log. Reordering the enum breaks the loop even if each name is still right.
    for (int p = 0; p < names.size(); ++p)
        QCOMPARE(defaultFileName(Pane(p)), names.at(p));
    QCOMPARE(paneName(Pane::UdpTable), QStringLiteral("UDPTable_Memo"));
    // This name belongs to no pane and differs from the velmora_connlog proposed when the
    // connection log is saved by its button.
    QCOMPARE(closingLogFileName(), QStringLiteral("velmora_connection"));
}

void TestPaneOutput::defaultExtension_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("path");
    QTest::newRow("bare name") << QStringLiteral("/tmp/x/velmora_tcptable")
                               << QStringLiteral("/tmp/x/velmora_tcptable.log");
    // An extension that was typed is kept, so .log is not added after .txt.
    QTest::newRow("txt") << QStringLiteral("/tmp/x/t.txt") << QStringLiteral("/tmp/x/t.txt");
    // Only the part after the last slash may decide. Looking for a dot in the whole path would
    // find the one in a.b, take the name as complete and leave it without .log.
    QTest::newRow("dot in folder only")
        << QStringLiteral("/tmp/a.b/table") << QStringLiteral("/tmp/a.b/table.log");
}

void TestPaneOutput::defaultExtension() {
    QFETCH(QString, typed);
    QFETCH(QString, path);
    QCOMPARE(withDefaultExtension(typed), path);
}

void TestPaneOutput::savedBytes() {
    QTemporaryDir dir;
    // defaultFileName gives a name without an extension, so the path must pass through
    // withDefaultExtension before it is saved.
    const QString path = withDefaultExtension(dir.filePath(defaultFileName(Pane::UdpTable)));
    // The last three lines are the edge cases: a letter that fits in one Latin-1 byte, the euro
    // sign, which Latin-1 lacks, and a line holding a single space.
    const QStringList lines{QStringLiteral(" Address\tPort"), QStringLiteral(" 0.0.0.0\t67"),
                            QString::fromLatin1("caf\xe9"), QStringLiteral("\u20ac"), QStringLiteral(" ")};
    const auto result = savePane(Pane::UdpTable, path, lines);
    QCOMPARE(result.error, QString());
    QVERIFY(result.appendToPane.isEmpty());
    QVERIFY(path.endsWith(QStringLiteral("/velmora_udptable.log")));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Each line ends in CR LF, the last one too. The accented letter is the single byte E9, the
    // euro sign turns into a question mark, and the space is not trimmed. The file was opened
    // without text mode, so the line ends are compared as they lie on disk.
    QCOMPARE(file.readAll(), QByteArray(" Address\tPort\r\n 0.0.0.0\t67\r\ncaf\xe9\r\n?\r\n \r\n"));
}

void TestPaneOutput::emptyPaneGivesEmptyFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("empty.log"));
    // An empty error text means success. With no lines there is not even a line end to write, yet
    // the file must come into being.
    QCOMPARE(writePaneFile(path, {}), QString());
    QVERIFY(QFile::exists(path));
    QCOMPARE(QFileInfo(path).size(), 0);
}

// Saving the debug log adds three lines, which go into the file and come back in appendToPane. The
// pane therefore grows with each save, and a second file also carries the lines of the first save.
void TestPaneOutput::savingTheDebugLogTwice() {
    QTemporaryDir dir;
    QStringList pane{QStringLiteral("Dump of raw Interface table"), QStringLiteral(" "),
                     QStringLiteral("\"2\"")};
    const auto first = savePane(Pane::DebugLog, dir.filePath(QStringLiteral("a.log")), pane,
                                QStringLiteral("V1.00"), QStringLiteral("DSL-504"));
    QCOMPARE(first.appendToPane, QStringList({QStringLiteral(" "), QStringLiteral("Firmware: V1.00"),
                                              QStringLiteral("Description:  DSL-504")}));
    // savePane takes the lines and hands back the additions, so the caller has to append them, as
    // here, before saving again.
    pane += first.appendToPane;
    const auto second = savePane(Pane::DebugLog, dir.filePath(QStringLiteral("b.log")), pane,
                                 QStringLiteral("V1.00"), QStringLiteral("DSL-504"));
    pane += second.appendToPane;
    QFile file(dir.filePath(QStringLiteral("b.log")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QCOMPARE(bytes.count("Firmware: V1.00\r\n"), 2);
    // The pane now has 3 + 3 + 3 = 9 lines. The second call was given six of them, so equality
    // proves that it wrote its own three as well.
    QCOMPARE(bytes, paneFileBytes(pane));
    QVERIFY(!first.clearLinkLogChanged);
}

void TestPaneOutput::savingTheConnectionLogClearsItsFlag() {
    QTemporaryDir dir;
    const auto saved = savePane(Pane::LinkLog, dir.filePath(QStringLiteral("c.log")), {QStringLiteral("x")});
    QVERIFY(saved.clearLinkLogChanged);
}

void TestPaneOutput::failedSaveKeepsTheFlagAndTheOldFile() {
    QTemporaryDir dir;
    const auto result =
        savePane(Pane::LinkLog, dir.filePath(QStringLiteral("no/such/folder/c.log")), {QStringLiteral("x")});
    QVERIFY(!result.error.isEmpty());
    // The error has to name the path, so that the user can tell which file failed.
    QVERIFY(result.error.contains(QStringLiteral("no/such/folder")));
    // The flag may go only after a successful write; otherwise the log would count as saved while
    // no file holds it.
    QVERIFY(!result.clearLinkLogChanged);
    // The debug log keeps its three lines even when the file cannot be written.
    const auto debug = savePane(Pane::DebugLog, dir.filePath(QStringLiteral("no/d.log")), {},
                                QStringLiteral("f"), QStringLiteral("d"));
    QVERIFY(!debug.error.isEmpty());
    QCOMPARE(debug.appendToPane.size(), 3);
}

void TestPaneOutput::readOnlyFileIsRefused() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ro.log"));
    QVERIFY(writePaneFile(path, {QStringLiteral("old")}).isEmpty());
    // The folder stays writable, so a writer that renames a temporary file over the old one could
    // still succeed. The file's own permission has to be respected.
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner));
    QVERIFY(!writePaneFile(path, {QStringLiteral("new")}).isEmpty());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("old\r\n"));
}

void TestPaneOutput::printPagesHoldEveryLine() {
    // No lines give no pages at all, not one blank page.
    QCOMPARE(printPages({}, 50), QList<QStringList>());
    QStringList lines;
    for (int i = 0; i < 105; ++i)
        lines.append(QString::number(i));
    // 105 lines at 50 to a page make pages of 50, 50 and 5 lines, so the last page holds 100 to
    // 104.
    const auto pages = printPages(lines, 50);
    QCOMPARE(pages.size(), 3);
    QCOMPARE(pages.at(2), QStringList({QStringLiteral("100"), QStringLiteral("101"), QStringLiteral("102"),
                                       QStringLiteral("103"), QStringLiteral("104")}));
    QStringList joined;
    for (const auto &page : pages)
        joined += page;
    // Putting the pages end to end must restore the input, which rules out lost, repeated or
    // reordered lines at the page breaks.
    QCOMPARE(joined, lines);
    // Zero lines to a page counts as one, giving 105 pages instead of a division by zero or an
    // endless loop.
    QCOMPARE(printPages(lines, 0).size(), 105);
}

void TestPaneOutput::longLinesGoOnOverPrintedLines_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QStringList>("printed");
    const QString a = QStringLiteral("a");
    QTest::newRow("fits") << QStringList{QStringLiteral("abcde")} << 5
                          << QStringList{QStringLiteral("abcde")};
    QTest::newRow("one over") << QStringList{QStringLiteral("abcdef")} << 5
                              << QStringList{QStringLiteral("abcde"), QStringLiteral("f")};
    // Twelve characters fill three lines of 4 exactly, so no empty fourth piece may follow, and
    // the next line starts a printed line of its own.
    QTest::newRow("three pieces") << QStringList{QStringLiteral("0123456789AB"), a} << 4
                                  << QStringList{QStringLiteral("0123"), QStringLiteral("4567"),
                                                 QStringLiteral("89AB"), a};
    QTest::newRow("empty line kept") << QStringList{QString(), a, QString()} << 3
                                     << QStringList{QString(), a, QString()};
    // A tab runs to the next multiple of 8. " Address" already fills 8 columns, so its tab becomes
    // 8 spaces and Port starts at column 16; after "ab" it becomes 6.
    QTest::newRow("tabs to columns of 8")
        << QStringList{QStringLiteral(" Address\tPort"), QStringLiteral("ab\tc")} << 80
        << QStringList{QStringLiteral(" Address        Port"), QStringLiteral("ab      c")};
    // A no-break space takes a column like a letter and stays at the end of a piece, so nothing
    // may trim it or turn it into a plain space.
    QTest::newRow("no-break space kept")
        << QStringList{QStringLiteral("x\u00a0y\u00a0z")} << 2
        << QStringList{QStringLiteral("x\u00a0"), QStringLiteral("y\u00a0"), QStringLiteral("z")};
    // A width of 0 is treated as 1, so that each piece still takes a character and the cutting
    // comes to an end.
    QTest::newRow("no room") << QStringList{QStringLiteral("ab")} << 0
                             << QStringList{QStringLiteral("a"), QStringLiteral("b")};
}

void TestPaneOutput::longLinesGoOnOverPrintedLines() {
    QFETCH(QStringList, lines);
    QFETCH(int, columns);
    QFETCH(QStringList, printed);
    QCOMPARE(printedLines(lines, columns), printed);
}

QTEST_GUILESS_MAIN(TestPaneOutput)
#include "tst_paneoutput.moc"
