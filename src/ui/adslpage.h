#pragma once

#include "monitor/connectionmonitor.h"
#include "monitor/httpfetcher.h"
#include "notify/notifier.h"
#include "telnet/watcher.h"
#include "ui/pagehost.h"
#include "ui/quotapage.h"

class QButtonGroup;
class QGroupBox;
class QLabel;
class QRadioButton;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace Ui {

/// The ADSL page: the "Connection Info" tab, the connection log with its monitor, and the default
/// connection mode log.
class AdslPage final : public PageWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AdslPage)

public:
    explicit AdslPage(PageHost &host, QWidget *parent = nullptr);
    ~AdslPage() override;

    /// `ADSLClick`.
    QCoro::Task<> update(Caller caller) override;
    QCoro::Task<> SetVPI_ButClick();
    QCoro::Task<> SetVCI_ButClick();
    void ADSL_PageControlChange(int tab);

    /// One poll of the PPP link (`Connect_Timer`'s tick).
    QCoro::Task<> Connect_TimerTimer();
    Monitor::ConnectionMonitor &monitor() { return m_monitor; }
    /// The settings the monitor takes: the web server of the reconnect attempts.
    void loadSettings(const Settings::Values &settings);
    /// The clock of the log lines (the computer's unless set).
    void setClock(Monitor::Clock *clock) { m_clock.setClock(clock); }

    /// "Save log": the save dialog, then the file; the flag clears once it is written.
    QCoro::Task<> SaveLog_ButClick();
    /// "Clear log".
    void ClearLog_ButClick();
    /// At close: offers to save a connection log that changed since it was last saved. False while
    /// closing may not go on.
    QCoro::Task<bool> offerSaveAtClose();

Q_SIGNALS:
    /// A tab change hands the focus to the window's Help button.
    void helpFocusWanted();
    /// What a poll of the link or a refresh of the page learnt, for the notices.
    void readingTaken(const Notify::Reading &reading);

public:
    QTabWidget *ADSL_PageControl;
    QLabel *Pwd_Label;
    QLineEdit *VPI_Edit;
    QLineEdit *VCI_Edit;
    QPushButton *SetVPI_But;
    QPushButton *SetVCI_But;
    QPlainTextEdit *LinkLog_Memo;
    QPlainTextEdit *ADSLModeLog_Memo;
    QRadioButton *AutoMode_RB;
    QRadioButton *GDMTMode_RB;
    QRadioButton *ANSIMode_RB;
    QPushButton *SetADSLMode_But;

    /// The default-mode radio button that is checked.
    Telnet::AdslMode checkedMode() const;
    /// Checks one default-mode radio button; `None` unchecks all three.
    void checkMode(Telnet::AdslMode mode);

private:
    struct InfoGroups;
    // The constructor's parts.
    void buildLineGroups(InfoGroups &groups);
    void buildConnectionGroups(InfoGroups &groups);
    QGroupBox *buildModeGroup();
    QWidget *buildLogTab(QPushButton *&saveLog, QPushButton *&clearLog);
    void wireHandlers(QPushButton *saveLog, QPushButton *clearLog);

    QCoro::Task<> setValue(bool vpi);
    void scrollLinkLog();
    void syncReconnect();

    PageHost &m_host;
    QButtonGroup *m_modeGroup;
    ForwardingClock m_clock;
    Monitor::ConnectionMonitor m_monitor;
    bool m_setting = false;
    bool m_saving = false;
    bool m_logging = false; ///< the monitor is adding a line: not the user's change
};

} // namespace Ui
