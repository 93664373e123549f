#pragma once

#include <QMainWindow>
#include <QPointer>
#include <chrono>
#include <functional>
#include <memory>

#include "app/updatecheck.h"
#include "monitor/httpfetcher.h"
#include "ui/pagehost.h"

class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace History {
class Sampler;
}

namespace Telnet {
class Connection;
}

namespace Tftp {
class Server;
}

namespace Snmp {
class Client;
}

namespace Ui {

class AdslPage;
class HelpWindow;
class HistoryPage;
class MiscPage;
class Notices;
class OptionsMenu;
class QuotaPage;
class SystemPage;
class TelnetView;
class Tray;

/// What the window works with; tests hand in a client for a loopback agent, scripted dialogs and a
/// temporary settings directory.
struct MainWindowDeps {
    Snmp::Client *client = nullptr;  ///< the SNMP client (required)
    App::Dialogs *dialogs = nullptr; ///< message boxes; the window's own when null
    QString settingsPath;            ///< the settings file
    /// The period of `Telnet_Timer` and of the start-up countdown (tests shorten it).
    std::chrono::milliseconds telnetTick{1000};
    /// The router's command line; the window's own telnet client when null.
    Telnet::Connection *telnet = nullptr;
    /// The event log's TFTP server; the window's own when null.
    Tftp::Server *tftp = nullptr;
    /// The update check's and the reconnect probe's HTTP; the window's own when null.
    Monitor::HttpFetcher *http = nullptr;
};

/// The main window "Velmora Utility", the frame of the pages: eleven pages, the Update and Help
/// buttons, the status bar, the File, Options and Help menus, the start-up sequence, the page
/// dispatcher and the close flow. The pages do their own work.
class MainWindow final : public QMainWindow, public PageHost {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainWindow)

public:
    explicit MainWindow(MainWindowDeps deps, QWidget *parent = nullptr);
    ~MainWindow() override;

    /// The start-up sequence; the window is shown (or not, when it starts in the tray) once it ends.
    QCoro::Task<> FormCreate();
    /// Runs the start-up sequence, then shows the window unless it starts in the tray.
    QCoro::Task<> startUp();
    /// Refreshes the active page; `caller` tells the page who asked.
    QCoro::Task<> GetValuesBut(Caller caller);
    /// The close flow: save the settings, confirm, offer to save the connection log. True when the
    /// window may close.
    QCoro::Task<bool> FormCloseQuery();
    /// Whether the start-up sequence asks to start in the tray instead of showing the window.
    bool startsInTray() const { return m_startInTray; }

    QString statusText() const;
    int helpContext() const;
    HelpWindow *helpWindow();

    // App::View
    void setStatusText(const QString &text) override;
    void setBusyCursor(bool busy) override;
    void beep() override;
    void stampHelpContext(int context) override;
    void focusPageControl() override;

    // PageHost
    Snmp::Client &client() override { return *m_deps.client; }
    Monitor::HttpFetcher &httpFetcher() override { return m_deps.http ? *m_deps.http : m_ownHttp; }
    App::Dialogs &dialogs() override { return *m_dialogs; }
    QByteArray community() const override;
    QString host() const override;
    void setRouterAddress(const QString &address) override;
    Pages::RouterInterfaces &routerInterfaces() override { return m_interfaces; }
    App::Options &options() override { return m_options; }
    Settings::Values &settings() override { return m_settings; }
    QChar passwordMask() const override;
    void setUpdateEnabled(bool enabled) override;
    bool isActivePage(const QWidget *page) const override;
    void routerAnswered() override;
    RouterIdentity routerIdentity() const override;

    /// The telnet side: the command session, the event-log transfer and their handlers.
    TelnetView &telnetView() { return *m_telnetView; }

    /// Counts beeps, for tests that cannot hear them.
    int beeps() const { return m_beeps; }

    SystemPage *systemPage() const { return m_system; }
    QuotaPage *quotaPage() const { return m_quota; }
    AdslPage *adslPage() const { return m_adsl; }
    MiscPage *miscPage() const { return m_misc; }
    HistoryPage *historyPage() const { return m_history; }
    Tray &tray() { return *m_tray; }
    /// The desktop notices: the ADSL page's polls and refreshes and the quota ledger feed them.
    Notices &notices() { return *m_notices; }
    /// Brings the window up on the page with this object name (a notice was opened).
    void openPage(const QString &objectName);
    /// The web addresses as the settings give them.
    App::WebAddresses webAddresses() const;
    /// Help > "Check web for update...".
    QCoro::Task<> CheckforupdateVersion1Click();
    /// Help > "About...": the about box, window-modal; it deletes itself when closed.
    void About1Click();
    /// Takes the window to the tray where the desktop has one; elsewhere it stays minimised.
    void enterTray();
    /// Back from the tray: the icon goes, the window shows in its normal state.
    void leaveTray();

Q_SIGNALS:
    /// The countdown window shows `seconds`.
    void countdownShown(int seconds);

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    /// Enter that the focused control left alone presses Help, the window's default button.
    void keyPressEvent(QKeyEvent *event) override;

public:
    /// The first show fixes the window's size: what its layout asks for, within the screen's
    /// available area. Router texts, filled pages and status texts never resize it afterwards.
    void setVisible(bool visible) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildMenuBar();
    /// The pages in tab order, the telnet side and the uptime timer.
    void buildPages();
    void buildTray();
    void buildNotices();
    /// Hooks the line history's sampler to the notices and to the collector's role.
    void recordInto(History::Sampler &sampler);
    /// The page control, the Update and Help buttons, the status bar and the dispatcher's signals.
    void buildFrame();
    QStringList loadSettings();
    QString saveSettings();
    void Help_ButClick();
    void showHelpFor(int context);
    QCoro::Task<> closeAttempt();
    void applyTaskBarVisibility();

    MainWindowDeps m_deps;
    std::unique_ptr<App::Dialogs> m_ownDialogs;
    App::Dialogs *m_dialogs;
    App::Options m_options;

    QTabWidget *PageControl = nullptr;
    QPushButton *GetValues_But = nullptr;
    QPushButton *Help_But = nullptr;
    QLabel *m_statusText = nullptr;
    SystemPage *m_system = nullptr;
    QuotaPage *m_quota = nullptr;
    AdslPage *m_adsl = nullptr;
    MiscPage *m_misc = nullptr;
    HistoryPage *m_history = nullptr;
    Tray *m_tray = nullptr;
    Notices *m_notices = nullptr;
    Monitor::NetworkHttpFetcher m_ownHttp;
    QPointer<HelpWindow> m_help;
    OptionsMenu *m_optionsMenu = nullptr;
    TelnetView *m_telnetView = nullptr;

    // Shared state of the pages.
    Pages::RouterInterfaces m_interfaces;
    Settings::Values m_settings;

    // Handlers that must not run twice at once.
    bool m_updating = false;
    bool m_pendingDispatch = false;
    Caller m_pendingCaller = Caller::PageControl;
    bool m_closeQueryRunning = false;
    bool m_closeApproved = false;
    bool m_startInTray = false;
    bool m_sizeFixed = false;
    int m_beeps = 0;
};

} // namespace Ui
