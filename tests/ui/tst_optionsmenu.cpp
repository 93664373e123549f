/*
 * Checks that the "Start with the desktop" menu action and the autostart entry on disk agree in
 * both directions. Each test builds its own menu, finds the action by object name, triggers it and
 * compares the check mark with the file. The tests share one temporary configuration directory, so
 * each of them ends with the entry removed.
 */
#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include "app/options.h"
#include "ui/optionsmenu.h"

class TestOptionsMenu : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void startWithTheDesktopWritesAndRemovesTheEntry();
    void startWithTheDesktopFollowsTheFile();

private:
    QTemporaryDir m_config;
    QString entryPath() const {
        return m_config.filePath(QStringLiteral("autostart/org.velmora.Velmora.desktop"));
    }
};

void TestOptionsMenu::initTestCase() {
    QVERIFY(m_config.isValid());
    // Has to be set before an OptionsMenu is built, so that the entry lands under m_config and not
    // in the user's own configuration.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
}

void TestOptionsMenu::startWithTheDesktopWritesAndRemovesTheEntry() {
    QMenu menu;
    App::Options options;
    QObject helpFilter;
    Ui::OptionsMenu optionsMenu(&menu, options, &helpFilter);
    auto *action = menu.findChild<QAction *>(QStringLiteral("StartWithDesktop"));
    QVERIFY(action);
    QCOMPARE(action->text(), QStringLiteral("Start with the desktop"));
    QVERIFY(action->isCheckable());
    QVERIFY(!action->isChecked());

    action->trigger();
    QVERIFY(action->isChecked());
    QVERIFY(QFile::exists(entryPath()));
    QFile entry(entryPath());
    QVERIFY(entry.open(QIODevice::ReadOnly));
    const QByteArray text = entry.readAll();
    // The line breaks on both sides make this match a whole line: the bare program path, with no
    // arguments or quotes.
    QVERIFY2(text.contains("\nExec=" + QCoreApplication::applicationFilePath().toUtf8() + '\n'),
             text.constData());

    action->trigger();
    QVERIFY(!action->isChecked());
    QVERIFY(!QFile::exists(entryPath()));
}

void TestOptionsMenu::startWithTheDesktopFollowsTheFile() {
    QMenu menu;
    App::Options options;
    QObject helpFilter;
    Ui::OptionsMenu optionsMenu(&menu, options, &helpFilter);
    auto *action = menu.findChild<QAction *>(QStringLiteral("StartWithDesktop"));
    QVERIFY(action);
    action->trigger();
    QVERIFY(action->isChecked());

    // A desktop's session settings switch the entry off in the file itself.
    QFile entry(entryPath());
    QVERIFY(entry.open(QIODevice::Append));
    QVERIFY(entry.write("Hidden=true\n") > 0);
    // Closing flushes the buffered line to disk; the menu reads the file through its own handle.
    entry.close();
    Q_EMIT menu.aboutToShow();
    QVERIFY(!action->isChecked());

    QVERIFY(QFile::remove(entryPath()));
    Q_EMIT menu.aboutToShow();
    QVERIFY(!action->isChecked());
}

QTEST_MAIN(TestOptionsMenu)
#include "tst_optionsmenu.moc"
