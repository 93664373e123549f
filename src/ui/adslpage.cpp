/*
 * Builds the three-tab page, wires its controls and runs its router work as coroutines whose
 * results are written back to the widgets. Widgets are created first and wireHandlers runs last,
 * since it uses them. Log lines come from m_monitor by signal into LinkLog_Memo, where m_logging
 * tells them from the user's own edits. A timer in the host's options drives the link polls; polls
 * and page refreshes both report through readingTaken. The page may be destroyed while a coroutine
 * waits, so each takes an App::Guard before its first wait and tests it before touching members
 * again.
 */
#include "adslpage.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QVBoxLayout>

#include "output/paneoutput.h"
#include "pages/adslpage.h"
#include "ui/dialogs.h"
#include "ui/elidedlabel.h"
#include "ui/scrollmemo.h"

namespace Ui {

namespace {

// Shared by both logs. Without wrapping, a log entry stays on one row however long it is.
QPlainTextEdit *logPane(const char *name, bool readOnly) {
    auto *pane = new QPlainTextEdit;
    pane->setObjectName(QLatin1String(name));
    pane->setReadOnly(readOnly);
    pane->setLineWrapMode(QPlainTextEdit::NoWrap);
    pane->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont font(QStringLiteral("Courier New"));
    // Where Courier New is not installed, the hint makes Qt choose another fixed-width font.
    font.setStyleHint(QFont::Monospace);
    pane->setFont(font);
    return pane;
}

} // namespace

// The groups of the "Connection Info" tab.
struct AdslPage::InfoGroups {
    // Filled in two steps: buildLineGroups sets down, up, link and account, buildConnectionGroups
    // sets wan and atm. Both must have run before the constructor places the groups.
    QGroupBox *down = nullptr;
    QGroupBox *up = nullptr;
    QGroupBox *link = nullptr;
    QGroupBox *account = nullptr;
    QGroupBox *wan = nullptr;
    QGroupBox *atm = nullptr;
};

// Members are initialised in the order the class declares them, so m_clock must stay declared
// before m_monitor, which is constructed with it.
AdslPage::AdslPage(PageHost &host, QWidget *parent)
    : PageWidget(parent)
    , m_host(host)
    , m_modeGroup(new QButtonGroup(this))
    , m_monitor(host.httpFetcher(), m_clock) {
    ADSL_PageControl = new QTabWidget;
    ADSL_PageControl->setObjectName(QStringLiteral("ADSL_PageControl"));

    // "Connection Info": value labels in bold beside their captions.
    auto *info = new QWidget;
    info->setObjectName(QStringLiteral("ConnectionInfo_Tab"));
    InfoGroups groups;
    buildLineGroups(groups);
    buildConnectionGroups(groups);
    QGroupBox *mode = buildModeGroup();

    auto *infoGrid = new QGridLayout(info);
    infoGrid->addWidget(groups.down, 0, 0);
    infoGrid->addWidget(groups.up, 0, 1);
    infoGrid->addWidget(groups.link, 0, 2);
    infoGrid->addWidget(groups.account, 1, 0);
    infoGrid->addWidget(groups.wan, 1, 1);
    infoGrid->addWidget(groups.atm, 1, 2);
    infoGrid->addWidget(mode, 2, 0, 1, 3);
    // The empty row 3 takes the spare height, so the groups above are not stretched.
    infoGrid->setRowStretch(3, 1);

    QPushButton *saveLog = nullptr;
    QPushButton *clearLog = nullptr;
    // The two buttons are not members; they come back through the references just to be connected
    // in wireHandlers.
    QWidget *logTab = buildLogTab(saveLog, clearLog);

    auto *modeTab = new QWidget;
    ADSLModeLog_Memo = logPane("ADSLModeLog_Memo", true);
    (new QVBoxLayout(modeTab))->addWidget(ADSLModeLog_Memo);

    ADSL_PageControl->addTab(info, QStringLiteral("Connection Info"));
    ADSL_PageControl->addTab(logTab, QStringLiteral("Connection Log"));
    ADSL_PageControl->addTab(modeTab, QStringLiteral("Default Connection Mode Log"));
    (new QVBoxLayout(this))->addWidget(ADSL_PageControl);

    // Comes after the tabs are added: the first addTab moves the current index from -1 to 0, and
    // with the signal already connected that would run ADSL_PageControlChange during construction.
    wireHandlers(saveLog, clearLog);
}

void AdslPage::buildLineGroups(InfoGroups &groups) {
    auto value = [](const Pages::Field &field) {
        auto *label = new ElidedLabel(QString::fromLatin1(field.initial));
        // The field's name becomes the object name, by which Pwd_Label is found at the end of this
        // method.
        label->setObjectName(QLatin1String(field.name));
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
        // Room for the longest usual value, so the window keeps one size; a longer one is cut.
        const QLatin1String which(field.name);
        // The first matching test decides. A name containing "Pkts", for instance, reserves room
        // for seven digits, and a name that matches no test gets the "-99 dBm" sample. A new field
        // with longer usual values needs a test of its own.
        label->setSample(which.startsWith(QLatin1String("User")) || which.startsWith(QLatin1String("Pwd"))
                             ? QStringLiteral("velmora@isp.example")
                         : which.contains(QLatin1String("Speed")) ? QStringLiteral("99999 Kbps")
                         : which.contains(QLatin1String("Pkts"))  ? QStringLiteral("9999999")
                         : which.startsWith(QLatin1String("Mode")) ||
                                 which.startsWith(QLatin1String("Status"))
                             ? QStringLiteral("Handshake")
                             : QStringLiteral("-99 dBm"));
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->setTextFormat(Qt::PlainText); // the router's strings, shown as they stand
        return label;
    };
    // Each group: a caption and a value per row.
    auto group = [&](const QString &title, std::initializer_list<const Pages::Field *> fields) {
        auto *box = new QGroupBox(title);
        auto *grid = new QGridLayout(box);
        int row = 0;
        for (const Pages::Field *field : fields) {
            grid->addWidget(new QLabel(QLatin1String(field->caption)), row, 0);
            // The row advances here, after the caption has used it, so caption and value share one
            // row.
            grid->addWidget(value(*field), row++, 1);
        }
        grid->setColumnStretch(1, 1);
        return box;
    };
    namespace F = Pages::AdslFields;
    groups.down = group(QStringLiteral("Downstream"), {&F::DownSpeed, &F::DnAtten, &F::DnOutPwr, &F::DnSnr});
    groups.up = group(QStringLiteral("Upstream"), {&F::UpSpeed, &F::UpAtten, &F::UpOutPwr, &F::UpSnr});
    groups.link = group(QStringLiteral("Link "), {&F::LineMode, &F::LineStatus, &F::TxPkts, &F::RxPkts});
    groups.account = group(QStringLiteral("PPP account"), {&F::User, &F::Pwd});
    // The search works because the grid has already made the label a child of the group box. The
    // name must match, as wireHandlers uses the pointer unchecked.
    Pwd_Label = groups.account->findChild<QLabel *>(QLatin1String(F::Pwd.name));
}

void AdslPage::buildConnectionGroups(InfoGroups &groups) {
    namespace F = Pages::AdslFields;
    // The WAN address in a frameless read-only edit; its caption is the box's title.
    auto *wanAddress = new QLineEdit(QString::fromLatin1(F::WanIpAddr.initial));
    wanAddress->setObjectName(QLatin1String(F::WanIpAddr.name));
    wanAddress->setReadOnly(true);
    wanAddress->setFrame(false);
    groups.wan = new QGroupBox(QLatin1String(F::WanIpAddr.caption));
    (new QVBoxLayout(groups.wan))->addWidget(wanAddress);

    groups.atm = new QGroupBox(QStringLiteral("ATM"));
    auto *atmGrid = new QGridLayout(groups.atm);
    int atmRows = 0;
    // Creates one caption, edit and button row and stores the two widgets in the members passed by
    // reference. The counter is captured by reference too, so VPI lands in row 0 and VCI in row 1.
    auto atmRow = [atmGrid, &atmRows](const Pages::Field &field, const char *buttonName, QLineEdit *&edit,
                                      QPushButton *&button) {
        edit = new QLineEdit(QString::fromLatin1(field.initial));
        edit->setObjectName(QLatin1String(field.name));
        button = new QPushButton(QStringLiteral("Set value"));
        button->setObjectName(QLatin1String(buttonName));
        // Inside a dialog, an auto-default button can be pressed by Enter; this keeps Enter in an
        // edit from setting a value.
        button->setAutoDefault(false);
        const int row = atmRows++;
        atmGrid->addWidget(new QLabel(QLatin1String(field.caption)), row, 0);
        atmGrid->addWidget(edit, row, 1);
        atmGrid->addWidget(button, row, 2);
    };
    atmRow(F::Vpi, "SetVPI_But", VPI_Edit, SetVPI_But);
    atmRow(F::Vci, "SetVCI_But", VCI_Edit, SetVCI_But);
}

QGroupBox *AdslPage::buildModeGroup() {
    // The router's default mode, read and set over telnet.
    auto radio = [this](const char *text, const char *name) {
        auto *button = new QRadioButton(QLatin1String(text));
        button->setObjectName(QLatin1String(name));
        // The group makes the buttons exclusive and lets checkMode reach them all. None is checked
        // at first, so checkedMode gives None until a mode is chosen.
        m_modeGroup->addButton(button);
        return button;
    };
    AutoMode_RB = radio("Auto", "AutoMode_RB");
    GDMTMode_RB = radio("G.DMT", "GDMTMode_RB");
    ANSIMode_RB = radio("ANSI", "ANSIMode_RB");
    SetADSLMode_But = new QPushButton(QStringLiteral("Set value"));
    SetADSLMode_But->setObjectName(QStringLiteral("SetADSLMode_But"));
    SetADSLMode_But->setAutoDefault(false);
    auto *mode = new QGroupBox(QStringLiteral("Default connection mode"));
    mode->setObjectName(QStringLiteral("DefaultMode_GroupBox"));
    auto *modeLayout = new QHBoxLayout(mode);
    modeLayout->addWidget(AutoMode_RB);
    modeLayout->addWidget(GDMTMode_RB);
    modeLayout->addWidget(ANSIMode_RB);
    modeLayout->addStretch();
    modeLayout->addWidget(SetADSLMode_But);
    return mode;
}

QWidget *AdslPage::buildLogTab(QPushButton *&saveLog, QPushButton *&clearLog) {
    // "Connection Log" with its buttons.
    auto *logTab = new QWidget;
    // Not read-only: the user may edit the connection log, which is why wireHandlers watches its
    // document for changes.
    LinkLog_Memo = logPane("LinkLog_Memo", false);
    saveLog = new QPushButton(QStringLiteral("Save log"));
    saveLog->setObjectName(QStringLiteral("SaveLog_But"));
    saveLog->setAutoDefault(false);
    clearLog = new QPushButton(QStringLiteral("Clear log"));
    clearLog->setObjectName(QStringLiteral("ClearLog_But"));
    clearLog->setAutoDefault(false);
    auto *logButtons = new QHBoxLayout;
    logButtons->addStretch();
    logButtons->addWidget(clearLog);
    logButtons->addWidget(saveLog);
    auto *logLayout = new QVBoxLayout(logTab);
    logLayout->addWidget(LinkLog_Memo);
    logLayout->addLayout(logButtons);
    return logTab;
}

void AdslPage::wireHandlers(QPushButton *saveLog, QPushButton *clearLog) {
    // The signal below reports later changes alone, so the current option is applied once here.
    // The same holds for syncReconnect at the end.
    Pwd_Label->setVisible(m_host.options().showPassword());
    connect(&m_host.options(), &App::Options::changed, this, [this] {
        Pwd_Label->setVisible(m_host.options().showPassword());
        syncReconnect();
    });
    connect(ADSL_PageControl, &QTabWidget::currentChanged, this, &AdslPage::ADSL_PageControlChange);
    // A slot cannot wait for a coroutine, so the task is started detached and a failure goes to
    // the ShowFailure handler. With this page as context, the connection ends when the page is
    // destroyed.
    connect(SetVPI_But, &QPushButton::clicked, this,
            [this] { Tasks::StartDetached(SetVPI_ButClick(), ShowFailure(this, m_host.dialogs())); });
    connect(SetVCI_But, &QPushButton::clicked, this,
            [this] { Tasks::StartDetached(SetVCI_ButClick(), ShowFailure(this, m_host.dialogs())); });
    connect(saveLog, &QPushButton::clicked, this,
            [this] { Tasks::StartDetached(SaveLog_ButClick(), ShowFailure(this, m_host.dialogs())); });
    connect(clearLog, &QPushButton::clicked, this, &AdslPage::ClearLog_ButClick);

    connect(&m_monitor, &Monitor::ConnectionMonitor::lineAdded, this, [this](const QString &line) {
        // Appending fires contentsChange before the call returns, so the flag is true exactly
        // while the handler below sees the monitor's own line. The rollback restores it on leaving
        // the scope.
        const QScopedValueRollback logging(m_logging, true);
        LinkLog_Memo->appendPlainText(line);
    });
    // Typing, pasting, cutting or dropping into the log makes it worth offering to save at close.
    connect(LinkLog_Memo->document(), &QTextDocument::contentsChange, this,
            [this](int, int removed, int added) {
                // Changes that neither remove nor add characters do not count as edits.
                if (!m_logging && (removed > 0 || added > 0))
                    m_monitor.setLinkLogChanged(true);
            });
    connect(&m_monitor, &Monitor::ConnectionMonitor::scrollToEnd, this, &AdslPage::scrollLinkLog);
    connect(&m_monitor, &Monitor::ConnectionMonitor::statusText, this,
            [this](const QString &text) { m_host.setStatusText(text); });
    connect(&m_monitor, &Monitor::ConnectionMonitor::failed, this, ShowFailure(this, m_host.dialogs()));
    // A tick can arrive while an earlier poll still waits; Connect_TimerTimer drops it when the
    // monitor answers AlreadyRunning.
    connect(&m_host.options().Connect_Timer, &QTimer::timeout, this,
            [this] { Tasks::StartDetached(Connect_TimerTimer(), ShowFailure(this, m_host.dialogs())); });
    syncReconnect();
}

AdslPage::~AdslPage() = default;

// Gives None when no button is checked, the state that checkMode(None) produces.
Telnet::AdslMode AdslPage::checkedMode() const {
    if (AutoMode_RB->isChecked())
        return Telnet::AdslMode::Auto;
    if (GDMTMode_RB->isChecked())
        return Telnet::AdslMode::Gdmt;
    if (ANSIMode_RB->isChecked())
        return Telnet::AdslMode::Ansi;
    return Telnet::AdslMode::None;
}

void AdslPage::checkMode(Telnet::AdslMode mode) {
    switch (mode) {
    case Telnet::AdslMode::Auto:
        AutoMode_RB->setChecked(true);
        break;
    case Telnet::AdslMode::Gdmt:
        GDMTMode_RB->setChecked(true);
        break;
    case Telnet::AdslMode::Ansi:
        ANSIMode_RB->setChecked(true);
        break;
    case Telnet::AdslMode::None:
        // An exclusive group keeps one button checked; none is a state of its own here.
        m_modeGroup->setExclusive(false);
        for (QAbstractButton *button : m_modeGroup->buttons())
            button->setChecked(false);
        // Exclusive again, so that the next button checked unchecks the others.
        m_modeGroup->setExclusive(true);
        break;
    }
}

void AdslPage::syncReconnect() {
    // The monitor's own timer makes the attempts: the menu's interval, and its stop with the monitor.
    m_monitor.setReconnectInterval(
        std::chrono::milliseconds(m_host.options().AutoReconnect_Timer.interval()));
    // Runs at construction and on any change of the options, so switching monitoring off also ends
    // pending reconnect attempts.
    if (!m_host.options().monitorConnection())
        m_monitor.stopReconnect();
}

void AdslPage::loadSettings(const Settings::Values &settings) {
    // Text that does not parse as an endpoint leaves the monitor's present probe host in place.
    if (const auto probe = Monitor::HttpEndpoint::fromText(settings.advanced.ProbeHost))
        m_monitor.setProbeHost(*probe);
}

QCoro::Task<> AdslPage::update(Caller caller) {
    const App::Guard alive(this);
    App::Busy busy(m_host, this, 0, true);
    // Done before the read, so that a password arriving with the result goes into a label that is
    // already hidden.
    if (!m_host.options().showPassword())
        Pwd_Label->hide();
    const auto result = co_await Pages::ADSLClick(m_host.client(), m_host.community(), m_host.host(),
                                                  m_host.routerInterfaces().PppIndex, caller,
                                                  m_host.routerInterfaces().Profile);
    // The page may have been destroyed during the read; from here on members are used, so this
    // test comes first.
    if (!alive)
        co_return;
    // Without an inner tab in the result, the user's current tab stays. With one, the signal is
    // blocked, so ADSL_PageControlChange does not run and the focus does not move either.
    if (result.innerTab) {
        // Not a tab change of the user's: the Update button keeps its state.
        const QSignalBlocker blocker(ADSL_PageControl);
        ADSL_PageControl->setCurrentIndex(*result.innerTab);
    }
    // A false result alone does not end the refresh: while the page still exists, the log is
    // scrolled and the reading is sent.
    if (!co_await applyPageResult(m_host, this, result) && !alive)
        co_return;
    scrollLinkLog();
    // A refresh supplies the signal-to-noise value and leaves pppUp unset; the timer's poll does
    // the reverse.
    Notify::Reading reading;
    reading.at = m_clock.now();
    reading.routerAnswered = !result.decisiveReadFailed;
    for (const Pages::Label &label : result.labels) {
        // The value is taken from the label text meant for display. If that label is absent or has
        // no text, downSnrDb keeps its initial state.
        if (label.name == QLatin1String(Pages::AdslFields::DnSnr.name) && label.text)
            reading.downSnrDb = Notify::DecibelsFromText(*label.text);
    }
    Q_EMIT readingTaken(reading);
}

// Passes on setValue's task without being a coroutine itself; true selects VPI, false VCI.
QCoro::Task<> AdslPage::SetVPI_ButClick() {
    return setValue(true);
}

QCoro::Task<> AdslPage::SetVCI_ButClick() {
    return setValue(false);
}

QCoro::Task<> AdslPage::setValue(bool vpi) {
    const App::Guard alive(this);
    // VPI and VCI share m_setting, so while one value is being set a click on either button
    // returns at once.
    App::Running running(this, m_setting);
    if (!running.entered())
        co_return;
    App::Busy busy(m_host, this, 0, false);
    QLineEdit *edit = vpi ? VPI_Edit : VCI_Edit;
    // Copied before the wait, so typing during the exchange does not change the value being sent.
    const QString text = edit->text();
    const QChar mask = m_host.passwordMask();
    Pages::AdslSetResult result;
    if (vpi)
        result =
            co_await Pages::SetVPI_ButClick(m_host.client(), m_host.community(), m_host.host(), text, mask);
    else
        result =
            co_await Pages::SetVCI_ButClick(m_host.client(), m_host.community(), m_host.host(), text, mask);
    if (!alive)
        co_return;
    // The three outcomes are independent: the result may replace the typed text, set the status
    // line and beep, in any combination. Without editText the user's entry stays.
    if (result.editText)
        edit->setText(*result.editText);
    if (result.status)
        m_host.setStatusText(*result.status);
    if (result.beep)
        m_host.beep();
}

// The decisions for a tab come from the function of the same name in Pages; this method just
// applies them to the host and the log.
void AdslPage::ADSL_PageControlChange(int tab) {
    const auto change = Pages::ADSL_PageControlChange(tab);
    m_host.stampHelpContext(change.helpContext);
    m_host.setUpdateEnabled(change.updateEnabled);
    if (change.scrollLinkLog)
        scrollLinkLog();
    Q_EMIT helpFocusWanted();
}

void AdslPage::scrollLinkLog() {
    QScrollBar *bar = LinkLog_Memo->verticalScrollBar();
    // When the whole log fits in the pane, the maximum equals the minimum and nothing moves.
    bar->setValue(bar->maximum());
}

QCoro::Task<> AdslPage::Connect_TimerTimer() {
    // Lives in the coroutine's frame, so the values handed to the monitor stay valid for the whole
    // wait.
    const Monitor::Router router{&m_host.client(), m_host.community(), m_host.host()};
    const App::Guard alive(this);
    const auto outcome = co_await m_monitor.Connect_TimerTimer(router, m_host.routerInterfaces().PppIndex,
                                                               m_host.options().autoReconnectChecked());
    // An overlapping tick has learnt nothing, so it sends no reading. Let through, AlreadyRunning
    // would differ from Failed below and count as an answer from the router.
    if (!alive || outcome == Monitor::PollOutcome::AlreadyRunning)
        co_return;
    if (outcome != Monitor::PollOutcome::Failed)
        m_host.routerAnswered();
    Notify::Reading reading;
    reading.at = m_clock.now();
    reading.routerAnswered = outcome != Monitor::PollOutcome::Failed;
    // Down gives routerAnswered true and pppUp false, while Failed gives routerAnswered false and
    // leaves pppUp unset. The link state is thus reported just when the poll has established it.
    if (outcome == Monitor::PollOutcome::Up || outcome == Monitor::PollOutcome::Down)
        reading.pppUp = outcome == Monitor::PollOutcome::Up;
    Q_EMIT readingTaken(reading);
}

QCoro::Task<> AdslPage::SaveLog_ButClick() {
    const App::Guard alive(this);
    // m_saving stays set while the dialog is open, so a second click on "Save log" does not open
    // another.
    App::Running running(this, m_saving);
    if (!running.entered())
        co_return;
    const auto settings = Output::saveDialogSettings(Output::Pane::LinkLog);
    const QString path = co_await m_host.dialogs().saveFileName(settings.proposedName, settings.nameFilters,
                                                                settings.defaultSuffix);
    // An empty path means the dialog was cancelled; the changed flag stays as it was.
    if (!alive || path.isEmpty())
        co_return;
    const QStringList lines = paneLines(LinkLog_Memo);
    const auto saved = Output::savePane(Output::Pane::LinkLog, Output::withDefaultExtension(path), lines);
    // The result decides whether the flag clears. If it stays set, offerSaveAtClose will still ask
    // about this log.
    if (saved.clearLinkLogChanged)
        m_monitor.setLinkLogChanged(false);
    if (!saved.error.isEmpty())
        co_await m_host.dialogs().error(saved.error);
}

QCoro::Task<bool> AdslPage::offerSaveAtClose() {
    // An empty or unchanged log needs no question, so closing goes on at once.
    if (LinkLog_Memo->toPlainText().isEmpty() || !m_monitor.LinkLogChanged())
        co_return true;
    const App::Guard alive(this);
    const bool save = co_await m_host.dialogs().question(QStringLiteral("Save connection log?"));
    // False is returned just when the page vanished during a dialog; the user's own answers all
    // let closing go on.
    if (!alive)
        co_return false;
    if (!save)
        co_return true;
    // The default settings supply the filters and suffix; the proposed name comes from
    // closingLogFileName instead.
    const Output::SaveDialogSettings dialog;
    const QString path = co_await m_host.dialogs().saveFileName(Output::closingLogFileName(),
                                                                dialog.nameFilters, dialog.defaultSuffix);
    if (!alive)
        co_return false;
    // Cancelling the file dialog skips the save but does not hold up closing.
    if (path.isEmpty())
        co_return true;
    // The pane as it is now: lines logged while the dialog was open are saved too.
    const QStringList lines = paneLines(LinkLog_Memo);
    const auto saved = Output::savePane(Output::Pane::LinkLog, Output::withDefaultExtension(path), lines);
    if (saved.clearLinkLogChanged)
        m_monitor.setLinkLogChanged(false);
    if (!saved.error.isEmpty())
        co_await m_host.dialogs().error(saved.error);
    // Also reached after a save error, once its message has been dismissed.
    co_return true;
}

void AdslPage::ClearLog_ButClick() {
    LinkLog_Memo->clear();
    // Must follow the clearing: that removes text while m_logging is false, so the contentsChange
    // handler has just set the flag.
    m_monitor.setLinkLogChanged(false);
}

} // namespace Ui
