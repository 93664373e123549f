#include "mainwindow.h"

#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "app/updatecheck.h"
#include "output/paneoutput.h"
#include "pages/systempage.h"
#include "snmp/client.h"
#include "snmp/community.h"
#include "snmp/counters.h"
#include "ui/aboutbox.h"
#include "ui/adslpage.h"
#include "ui/dialogs.h"
#include "ui/helpwindow.h"
#include "ui/miscpage.h"
#include "ui/quotapage.h"
#include "ui/splashform.h"
#include "ui/scrollmemo.h"
#include "ui/startupnotice.h"
#include "ui/systempage.h"
#include "ui/tray.h"

namespace Ui {

namespace {

struct PageInfo {
    const char *objectName;
    const char *caption;
    int helpContext;
};

constexpr PageInfo Pages[] = {
    {"GenSysInfo", "System", HelpContext::System}, {"Quota_Tab", "Quota", HelpContext::Quota}, {"ADSL", "ADSL", HelpContext::Adsl},
    {"Interfaces", "Interfaces", HelpContext::Interfaces}, {"IP", "IP", HelpContext::IpStatistics}, {"ICMP", "ICMP", HelpContext::Icmp},
    {"TCP", "TCP", HelpContext::TcpStatistics}, {"UDP", "UDP", HelpContext::Udp}, {"SNMP", "SNMP", HelpContext::Snmp},
    {"Misc", "Misc", HelpContext::Misc}, {"Debug", "Debug", HelpContext::Debug},
};

} // namespace

MainWindow::MainWindow(MainWindowDeps deps, QWidget *parent)
    : QMainWindow(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                              | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
    , m_deps(std::move(deps))
{
    Q_ASSERT(m_deps.client);
    if (m_deps.dialogs) {
        m_dialogs = m_deps.dialogs;
    } else {
        m_ownDialogs = std::make_unique<WidgetDialogs>(this);
        m_dialogs = m_ownDialogs.get();
    }
    setObjectName(QStringLiteral("TForm1"));
    setWindowTitle(App::AppTitle);
    setWindowIcon(QIcon(QStringLiteral(":/velmora.svg")));

    m_session = std::make_unique<Telnet::CommandSession>(m_telnet, *this, m_deps.telnetTick);
    m_eventLog = std::make_unique<Telnet::EventLogTransfer>(*m_session, *this);
    buildPages();
    buildMenus();

    connect(&m_options, &App::Options::changed, this, &MainWindow::syncOptionMarks);
    connect(&m_options.EventLog_Timer, &QTimer::timeout, this,
            [this] { Tasks::StartDetached(TelnetEventLog_ButClick(true), ShowFailure(this, *m_dialogs)); });
    connect(&m_options.Uptime_Timer, &QTimer::timeout, this,
            [this] { Tasks::StartDetached(Uptime_TimerTimer(), ShowFailure(this, *m_dialogs)); });
    syncOptionMarks();
}

MainWindow::~MainWindow() = default;

void MainWindow::buildPages()
{
    auto *central = new QWidget;
    auto *layout = new QVBoxLayout(central);
    PageControl = new QTabWidget;
    PageControl->setObjectName(QStringLiteral("PageControl"));
    PageControl->setUsesScrollButtons(false);

    m_system = new SystemPage;
    PageWidget *(*const factories[])(PageHost &) = {nullptr, makeQuotaPage, makeAdslPage, makeInterfacesPage,
                                                     makeIpPage, makeIcmpPage, makeTcpPage, makeUdpPage,
                                                     makeSnmpPage, makeMiscPage, makeDebugPage};
    int index = 0;
    for (const auto &page : Pages) {
        const auto factory = factories[index++];
        QWidget *widget = factory ? static_cast<QWidget *>(factory(*this)) : m_system;
        if (!widget)
            widget = new QWidget;
        widget->setObjectName(QLatin1String(page.objectName));
        widget->setProperty("helpContext", page.helpContext);
        PageControl->addTab(widget, QLatin1String(page.caption));
    }
    m_quota = PageControl->findChild<QuotaPage *>();
    m_adsl = PageControl->findChild<AdslPage *>();
    m_misc = PageControl->findChild<MiscPage *>();
    m_tray = new Tray(*this, m_quota, this);
    connect(m_tray, &Tray::openRequested, this, &MainWindow::leaveTray);
    connect(m_tray, &Tray::exitRequested, this, [this] {
        hide();
        close();
    });
    connect(m_tray, &Tray::trayLost, this, [this] {
        // The panel went away with the icon: the window is the only way back, and a minimised one
        // has none either when it is kept out of the taskbar.
        m_tray->LeaveTray();
        applyTaskBarVisibility();
        showNormal();
    });

    GetValues_But = new QPushButton(QStringLiteral("&Update"));
    GetValues_But->setObjectName(QStringLiteral("GetValues_But"));
    GetValues_But->setAutoDefault(false);
    Help_But = new QPushButton(QStringLiteral("&Help"));
    Help_But->setObjectName(QStringLiteral("Help_But"));
    Help_But->setDefault(true);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Help_But);
    buttons->addWidget(GetValues_But);
    layout->addWidget(PageControl);
    layout->addLayout(buttons);
    setCentralWidget(central);

    statusBar()->setObjectName(QStringLiteral("StatusBar"));
    statusBar()->setSizeGripEnabled(false);
    m_statusText = new QLabel(App::ReadyText);
    m_statusText->setObjectName(QStringLiteral("StatusText"));
    m_statusText->setTextFormat(Qt::PlainText);
    statusBar()->addWidget(m_statusText, 1);

    connect(PageControl, &QTabWidget::currentChanged, this, [this] {
        GetValues_But->setEnabled(true); // the page is changing
        Tasks::StartDetached(GetValuesBut(Caller::PageControl), ShowFailure(this, *m_dialogs));
    });
    connect(GetValues_But, &QPushButton::clicked, this, [this] {
        Tasks::StartDetached(GetValuesBut(Caller::UpdateButton), ShowFailure(this, *m_dialogs));
    });
    connect(Help_But, &QPushButton::clicked, this, &MainWindow::Help_ButClick);

    connect(m_system->GenSysInfoDeafults_But, &QPushButton::clicked, this, &MainWindow::GenSysInfoDeafults_ButClick);
    connect(m_system->CopyToClipBd_Butn, &QPushButton::clicked, this, &MainWindow::CopyToClipBd_ButnClick);
    connect(m_system->SetContactBut, &QPushButton::clicked, this,
            [this] { Tasks::StartDetached(setSystemValue(0), ShowFailure(this, *m_dialogs)); });
    connect(m_system->SetDomainBut, &QPushButton::clicked, this,
            [this] { Tasks::StartDetached(setSystemValue(1), ShowFailure(this, *m_dialogs)); });
    connect(m_system->SetLocationBut, &QPushButton::clicked, this,
            [this] { Tasks::StartDetached(setSystemValue(2), ShowFailure(this, *m_dialogs)); });

    if (m_adsl)
        connect(m_adsl->SetADSLMode_But, &QPushButton::clicked, this,
                [this] { Tasks::StartDetached(SetADSLMode_ButClick(), ShowFailure(this, *m_dialogs)); });
    if (m_misc) {
        connect(m_misc->SetPwd_But, &QPushButton::clicked, this,
                [this] { Tasks::StartDetached(SetPwd_ButClick(), ShowFailure(this, *m_dialogs)); });
        connect(m_misc->TelnetEventLog_But, &QPushButton::clicked, this,
                [this] { Tasks::StartDetached(TelnetEventLog_ButClick(), ShowFailure(this, *m_dialogs)); });
    }

    // While the router address or community is edited, the periodic work pauses.
    m_system->IPaddress_Edit->installEventFilter(this);
    m_system->community_edit->installEventFilter(this);
}

void MainWindow::buildMenus()
{
    auto *file = menuBar()->addMenu(QStringLiteral("File"));
    file->setObjectName(QStringLiteral("File1"));
    file->setProperty("helpContext", 10);
    file->addSeparator();
    auto *exit = file->addAction(QStringLiteral("&Exit"));
    exit->setObjectName(QStringLiteral("Exit1"));
    connect(exit, &QAction::triggered, this, &QWidget::close);

    m_optionsMenu = menuBar()->addMenu(QStringLiteral("Options"));
    m_optionsMenu->setObjectName(QStringLiteral("Options1"));
    m_optionsMenu->setProperty("helpContext", 20);

    auto submenu = [this](const char *title, const char *name, int context) {
        QMenu *menu = m_optionsMenu->addMenu(QLatin1String(title));
        menu->setObjectName(QLatin1String(name));
        menu->setProperty("helpContext", context);
        menu->installEventFilter(this);
        return menu;
    };
    auto toggle = [this](QMenu *menu, const char *text, const char *name, void (App::Options::*handler)()) {
        QAction *action = menu->addAction(QLatin1String(text));
        action->setObjectName(QLatin1String(name));
        action->setCheckable(true);
        connect(action, &QAction::triggered, this, [this, handler] { (m_options.*handler)(); });
        return action;
    };
    auto radio = [this](QMenu *menu, const auto &items, const char *prefix, void (App::Options::*handler)(int)) {
        auto *group = new QActionGroup(menu);
        for (const auto &item : items) {
            QAction *action = menu->addAction(QLatin1String(item.caption));
            action->setObjectName(QLatin1String(prefix) + QString::number(item.settingNumber));
            action->setCheckable(true);
            action->setData(item.intervalMs);
            group->addAction(action);
            const int ms = item.intervalMs;
            connect(action, &QAction::triggered, this, [this, handler, ms] { (m_options.*handler)(ms); });
        }
    };
    auto choice = [this](QMenu *menu, const char *first, const char *second, const char *name,
                         std::function<void(bool)> chooseFirst) {
        auto *group = new QActionGroup(menu);
        for (const auto &[text, isFirst] : {std::pair{first, true}, std::pair{second, false}}) {
            QAction *action = menu->addAction(QLatin1String(text));
            action->setObjectName(QLatin1String(name) + QLatin1String(text));
            action->setCheckable(true);
            group->addAction(action);
            connect(action, &QAction::triggered, this, [chooseFirst, isFirst] { chooseFirst(isFirst); });
        }
    };

    QMenu *connection = submenu("Connection log", "ConnectionLog1", 21);
    toggle(connection, "Auto-reconnect", "AutoReconnect", &App::Options::AutoReconnectClick);
    toggle(connection, "Monitor connection", "Recordlog", &App::Options::RecordlogClick);
    connection->addSeparator();
    radio(connection, App::ConnectIntervals, "LogInterval", &App::Options::LogIntervalClick);

    QMenu *quota = submenu("Data quota", "DataQuota1", 22);
    toggle(quota, "Display in real time", "MonitorQuota", &App::Options::MonitorQuotaClick);
    quota->addSeparator();
    radio(quota, App::QuotaIntervals, "QuotaUpdate", &App::Options::QuotaUpdateIntervalClick);

    QMenu *eventLog = submenu("Event log", "EventLog1", 23);
    toggle(eventLog, "Auto-transfer", "EventLogTransfer", &App::Options::EventLogTransferClick);
    eventLog->addSeparator();
    radio(eventLog, App::EventLogIntervals, "EventLogInterval", &App::Options::EventLogIntervalClick);

    QMenu *interfaces = submenu("Interfaces", "Interfaces1", 24);
    toggle(interfaces, "Display in real time", "DisplayInRealTime", &App::Options::DisplayInRealTimeClick);
    interfaces->addSeparator();
    radio(interfaces, App::InterfacesIntervals, "InterfacesUpdate", &App::Options::N5SecondUpdateClick);

    choice(submenu("Minimise on startup", "MinimiseOnStartup1", 25), "Enabled", "Disabled", "Minimise",
           [this](bool enabled) { m_options.setMinimiseOnStartup(enabled); });
    choice(submenu("Password visibility", "PasswordVisibility1", 26), "Hide", "Show", "Password",
           [this](bool) { m_options.ShowPwdClick(); });

    QMenu *uptime = submenu("Router uptime", "RouterUptime1", 27);
    toggle(uptime, "Display in real time", "Realtimeupdating", &App::Options::RealtimeupdatingClick);
    uptime->addSeparator();
    radio(uptime, App::UptimeIntervals, "Secondupdate", &App::Options::SecondupdateClick);

    choice(submenu("Task bar visibility", "TaskBarVisibility1", 28), "Hide", "Show", "TaskBar",
           [this](bool hide) { m_options.setHideInTaskBar(hide); });
    choice(submenu("Telnet on startup", "TelnetOnStartup1", 29), "Enabled", "Disabled", "Telnet",
           [this](bool enabled) { m_options.setTelnetOnStartup(enabled); });

    auto *help = menuBar()->addMenu(QStringLiteral("Help"));
    help->setObjectName(QStringLiteral("Help1"));
    help->setProperty("helpContext", 30);
    for (QMenu *menu : {file, m_optionsMenu, help})
        menu->installEventFilter(this);
    connect(help->addAction(QStringLiteral("&Contents")), &QAction::triggered, this,
            [this] { helpWindow()->showContents(); });
    connect(help->addAction(QStringLiteral("&Search for Help On...")), &QAction::triggered, this,
            [this] { helpWindow()->showIndex(); });
    connect(help->addAction(QStringLiteral("&How to Use Help")), &QAction::triggered, this,
            [this] { helpWindow()->showHelpOnHelp(); });
    help->addSeparator();
    QAction *checkForUpdate = help->addAction(QStringLiteral("Check web for &update..."));
    checkForUpdate->setObjectName(QStringLiteral("CheckForUpdate1"));
    connect(checkForUpdate, &QAction::triggered, this, [this] { CheckforupdateVersion1Click(); });
    help->addSeparator();
    QAction *about = help->addAction(QStringLiteral("&About..."));
    about->setObjectName(QStringLiteral("About1"));
    connect(about, &QAction::triggered, this, &MainWindow::About1Click);

    auto *f1 = new QAction(this);
    f1->setShortcut(QKeySequence::HelpContents);
    f1->setShortcutContext(Qt::WindowShortcut);
    connect(f1, &QAction::triggered, this, [this] {
        // The focused control's own topic where it has one, else the page's.
        for (QWidget *w = QApplication::focusWidget(); w && w != this; w = w->parentWidget()) {
            const int context = w->property("helpContext").toInt();
            if (context > 0 && w != PageControl) {
                showHelpFor(context);
                return;
            }
        }
        Help_ButClick();
    });
    addAction(f1);
}

void MainWindow::syncOptionMarks()
{
    auto mark = [this](const char *name, bool checked, bool enabled = true) {
        if (auto *action = findChild<QAction *>(QLatin1String(name))) {
            action->setChecked(checked);
            action->setEnabled(enabled);
        }
    };
    mark("AutoReconnect", m_options.autoReconnectChecked(), m_options.autoReconnectEnabled());
    mark("Recordlog", m_options.monitorConnection());
    mark("MonitorQuota", m_options.quotaRealTime());
    mark("EventLogTransfer", m_options.eventLogAutoTransfer());
    mark("DisplayInRealTime", m_options.interfacesRealTime());
    mark("Realtimeupdating", m_options.uptimeRealTime());
    mark("MinimiseEnabled", m_options.minimiseOnStartup());
    mark("MinimiseDisabled", !m_options.minimiseOnStartup());
    mark("PasswordShow", m_options.showPassword());
    mark("PasswordHide", !m_options.showPassword());
    mark("TaskBarHide", m_options.hideInTaskBar());
    mark("TaskBarShow", !m_options.hideInTaskBar());
    mark("TelnetEnabled", m_options.telnetOnStartup());
    mark("TelnetDisabled", !m_options.telnetOnStartup());
    const std::pair<const char *, int> groups[] = {
        {"LogInterval", m_options.connectIntervalNumber()},
        {"QuotaUpdate", m_options.quotaIntervalNumber()},
        {"EventLogInterval", m_options.eventLogIntervalNumber()},
        {"InterfacesUpdate", m_options.interfacesIntervalNumber()},
        {"Secondupdate", m_options.uptimeIntervalNumber()},
    };
    for (const auto &[prefix, number] : groups)
        mark(QByteArray(prefix + QByteArray::number(number)).constData(), true);
}

QString MainWindow::statusText() const
{
    return m_statusText->text();
}

void MainWindow::routerAnswered()
{
    if (statusText() == App::ErrorText)
        setStatusText(App::ReadyText);
}

int MainWindow::helpContext() const
{
    return GetValues_But->property("helpContext").toInt();
}

HelpWindow *MainWindow::helpWindow()
{
    if (!m_help)
        m_help = new HelpWindow(this);
    return m_help;
}

void MainWindow::setStatusText(const QString &text)
{
    m_statusText->setText(text);
}

void MainWindow::setBusyCursor(bool busy)
{
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void MainWindow::beep()
{
    ++m_beeps;
    QApplication::beep();
}

void MainWindow::stampHelpContext(int context)
{
    for (QWidget *w : {static_cast<QWidget *>(PageControl), static_cast<QWidget *>(GetValues_But),
                       static_cast<QWidget *>(Help_But)})
        w->setProperty("helpContext", context);
}

void MainWindow::focusPageControl()
{
    if (isVisible())
        PageControl->setFocus();
}

void MainWindow::Help_ButClick()
{
    showHelpFor(helpContext());
}

void MainWindow::showHelpFor(int context)
{
    helpWindow()->showContext(context);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_system->IPaddress_Edit || watched == m_system->community_edit) {
        if (event->type() == QEvent::FocusIn)
            m_options.community_editEnter();
        else if (event->type() == QEvent::FocusOut)
            m_options.community_editExit();
    } else if (auto *menu = qobject_cast<QMenu *>(watched); menu && event->type() == QEvent::KeyPress) {
        if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_F1) {
            // F1 on an open menu: the topic of the submenu under the cursor, else of the menu.
            int context = menu->property("helpContext").toInt();
            if (QAction *active = menu->activeAction(); active && active->menu())
                context = active->menu()->property("helpContext").toInt();
            menu->close();
            showHelpFor(context);
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

QString MainWindow::host() const
{
    return m_system->IPaddress_Edit->text();
}

void MainWindow::setRouterAddress(const QString &address)
{
    m_system->IPaddress_Edit->setText(address);
}

QByteArray MainWindow::community() const
{
    return Snmp::communityBytes(m_system->community_edit->text());
}

QChar MainWindow::passwordMask() const
{
    return QChar(style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, m_system->community_edit));
}

void MainWindow::setUpdateEnabled(bool enabled)
{
    GetValues_But->setEnabled(enabled);
}

bool MainWindow::isActivePage(const QWidget *page) const
{
    return PageControl->currentWidget() == page;
}

QCoro::Task<> MainWindow::FormCreate()
{
    // Start values are the members' initial values; the settings come first.
    for (const QString &notice : loadSettings())
        co_await m_dialogs->error(notice);
    co_await GenSysInfoClick();
    // Without a full quota there is nothing to count against: no reads, no box, no beep.
    if (m_interfaces.InterfaceCount != 0 && m_quota && m_quota->fullQuotaSet())
        co_await m_quota->CalcQuota_ButClick();
    // The quota ledger counts from here on, whatever page is shown.
    if (m_quota) {
        co_await m_quota->LedgerReading();
        m_quota->startLedger();
    }
    if (m_options.telnetOnStartup())
        co_await StartupModeProbe();
    m_startInTray = m_options.minimiseOnStartup();
    if (m_startInTray && m_tray->lookForTray())
        m_tray->EnterTray();
}

QCoro::Task<> MainWindow::startUp()
{
    // Owned by the window, so it goes with a window closed before the reads end.
    QPointer<StartupNotice> notice = new StartupNotice(this, [this] {
        return QStringLiteral("Reading the router at %1 \u2026").arg(host());
    });
    notice->start();
    co_await FormCreate();
    delete notice;
    applyTaskBarVisibility();
    if (!m_startInTray)
        show();
    else if (!m_tray->iconShown()) {
        m_tray->LeaveTray();
        showMinimized(); // no tray to live in: a minimised window stays reachable
    }
}

void MainWindow::applyTaskBarVisibility()
{
    // A tool window has no taskbar entry.
    const Qt::WindowFlags type = m_options.hideInTaskBar() ? Qt::Tool : Qt::Window;
    if ((windowFlags() & Qt::WindowType_Mask) != type)
        setWindowFlags((windowFlags() & ~Qt::WindowType_Mask) | type);
}

void MainWindow::setVisible(bool visible)
{
    if (visible && !m_sizeFixed) {
        m_sizeFixed = true;
        QSize size = sizeHint().expandedTo(minimumSizeHint());
        if (const QScreen *shown = screen()) {
            // The window manager's frame is known only once shown: allow for a usual one.
            const QSize frame = frameGeometry().size() != this->size() ? frameGeometry().size() - this->size()
                                                                       : QSize(16, 40);
            size = size.boundedTo(shown->availableGeometry().size() - frame);
        }
        setFixedSize(size);
    }
    QMainWindow::setVisible(visible);
}

void MainWindow::keyPressEvent(QKeyEvent *event)
{
    // A default button works only in a dialog: here the key comes up from a control that ignored it.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (enter && modifiers == Qt::NoModifier && Help_But->isVisible() && Help_But->isEnabled()) {
        Help_But->animateClick();
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized() && isVisible() && m_tray->lookForTray()
        && !m_closeQueryRunning)
        QTimer::singleShot(0, this, [this] {
            if (isMinimized())
                enterTray();
        });
}

void MainWindow::enterTray()
{
    if (m_tray->lookForTray())
        m_tray->EnterTray();
    // Hidden only behind an icon on show: without one the program would be out of reach.
    if (!m_tray->iconShown()) {
        if (m_tray->active())
            m_tray->LeaveTray();
        showMinimized();
        return;
    }
    hide();
}

void MainWindow::leaveTray()
{
    m_tray->LeaveTray();
    applyTaskBarVisibility();
    showNormal();
    raise();
    activateWindow();
}

App::WebAddresses MainWindow::webAddresses() const
{
    const auto &a = m_settings.advanced;
    return App::WebAddresses{a.UpdateHost, a.ProbeHost, a.WebSiteAddress, a.ContactMailAddress,
                             a.RouterMakerSiteAddress};
}

QCoro::Task<> MainWindow::CheckforupdateVersion1Click()
{
    const auto result = co_await App::CheckforupdateVersion1Click(m_http, webAddresses());
    if (result.ok)
        co_await m_dialogs->information(result.text());
    else
        co_await m_dialogs->error(result.error);
}

void MainWindow::About1Click()
{
    auto *box = new AboutBox(webAddresses(), this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

QCoro::Task<> MainWindow::GetValuesBut(Caller caller)
{
    App::Running running(m_updating);
    if (!running.entered()) {
        // One update at a time; the latest request runs when the current one ends.
        m_pendingDispatch = true;
        m_pendingCaller = caller;
        co_return;
    }
    do {
        m_pendingDispatch = false;
        QWidget *current = PageControl->currentWidget();
        if (current == m_system) {
            co_await GenSysInfoClick();
        } else if (auto *page = qobject_cast<PageWidget *>(current)) {
            co_await page->update(caller);
        } else if (current->objectName() == QLatin1String("Misc") || current->objectName() == QLatin1String("Debug")) {
            GetValues_But->setEnabled(false);
            stampHelpContext(current->property("helpContext").toInt());
        } else {
            stampHelpContext(current->property("helpContext").toInt());
        }
        caller = m_pendingCaller;
    } while (m_pendingDispatch);
}

QCoro::Task<> MainWindow::GenSysInfoClick()
{
    App::Busy busy(*this, Pages::SystemPage::HelpContext);
    const auto result = co_await Pages::SystemPage::update(*m_deps.client, community(), host(),
                                                           m_interfaces);
    // The notices of interfaces not found come one after the other, LAN, PPP, WAN.
    for (const QString &message : result.messages)
        co_await m_dialogs->information(message);
    applyPageResult(*this, m_system, result);
}

QCoro::Task<> MainWindow::setSystemValue(int row)
{
    App::Running running(m_setting);
    if (!running.entered())
        co_return;
    static constexpr Pages::SystemPage::Field fields[] = {Pages::SystemPage::Field::Contact,
                                                          Pages::SystemPage::Field::Domain,
                                                          Pages::SystemPage::Field::Location};
    QLineEdit *edits[] = {m_system->Contact_Edit, m_system->Domain_Edit, m_system->Location_Edit};
    App::Busy busy(*this, 0, false);
    const auto result = co_await Pages::SystemPage::setValue(*m_deps.client, community(), host(),
                                                             fields[row], edits[row]->text(), passwordMask());
    if (result.edit)
        edits[row]->setText(*result.edit);
    setStatusText(result.status);
    if (result.beep)
        beep();
}

void MainWindow::CopyToClipBd_ButnClick()
{
    QApplication::clipboard()->setText(m_system->firmware_ver_label->text() + QLatin1Char('\r')
                                       + m_system->RouterDesc_Label->text());
}

void MainWindow::GenSysInfoDeafults_ButClick()
{
    m_system->IPaddress_Edit->setText(m_settings.advanced.DefaultRouterAddress);
    m_system->community_edit->setText(m_settings.advanced.DefaultCommunity);
}

QCoro::Task<> MainWindow::Uptime_TimerTimer()
{
    App::Running running(m_uptimeReading);
    if (!running.entered() || PageControl->currentWidget() != m_system)
        co_return;
    const auto uptime = co_await m_deps.client->SnmpGet(Snmp::Mib::sysUpTime, community(),
                                                        host());
    if (!uptime.ok) {
        setStatusText(App::ErrorText);
        m_options.stopUptimeDisplay();
        beep();
        co_return;
    }
    routerAnswered();
    if (const auto ticks = Snmp::CounterValue(uptime.value))
        m_system->uptime_label->setText(Snmp::FormatUptime(static_cast<std::int64_t>(*ticks)));
}

QStringList MainWindow::loadSettings()
{
    const auto loaded = Settings::SettingsFile(m_deps.settingsPath).load();
    m_settings = loaded.values;
    m_system->IPaddress_Edit->setText(m_settings.systemInfo.ip);
    m_system->community_edit->setText(m_settings.systemInfo.community);

    m_options.load(m_settings.options);
    if (m_quota) {
        m_quota->loadSettings(m_settings.quota);
        m_quota->loadLedger(m_settings.ledger);
        m_quota->setSettingsPath(m_deps.settingsPath);
    }
    if (m_adsl)
        m_adsl->loadSettings(m_settings);
    if (m_misc)
        m_misc->DirectoryEdit->setText(m_settings.eventLog.directory);
    return loaded.notices;
}

QString MainWindow::saveSettings()
{
    m_settings.systemInfo.ip = m_system->IPaddress_Edit->text();
    m_settings.systemInfo.community = m_system->community_edit->text();
    m_options.store(m_settings.options);
    if (m_misc)
        m_settings.eventLog.directory = m_misc->DirectoryEdit->text();
    if (m_quota) {
        m_quota->storeSettings(m_settings.quota);
        m_quota->storeLedger(m_settings.ledger);
    }
    const auto saved = Settings::SettingsFile(m_deps.settingsPath).save(m_settings, App::FileVersionText());
    return saved.ok ? QString() : saved.error;
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (m_closeApproved) {
        event->accept();
        if (m_tray->active())
            m_tray->LeaveTray();
        // A confirmed close ends the program. Qt does not end it when the closing window is a tool
        // window (hidden from the task bar) or is in the tray: neither counts as the last window.
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        return;
    }
    event->ignore();
    Tasks::StartDetached(closeAttempt(), ShowFailure(this, *m_dialogs));
}

QCoro::Task<> MainWindow::closeAttempt()
{
    // A local: GCC 12 miscompiles a co_await inside the condition.
    const bool approved = co_await FormCloseQuery();
    if (approved) {
        m_closeApproved = true;
        // Not from inside the close event that started this: Qt ignores a nested close.
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }
}

QCoro::Task<bool> MainWindow::FormCloseQuery()
{
    App::Running running(m_closeQueryRunning);
    if (!running.entered())
        co_return false;
    // The used quota that the save stores comes from a last reading, whatever page is shown.
    if (m_quota) {
        co_await m_quota->LedgerReading();
        co_await m_quota->QuotaClick(Caller::Window);
    }
    const QString error = saveSettings();
    if (!error.isEmpty())
        co_await m_dialogs->error(error);
    const bool close = co_await m_dialogs->question(QStringLiteral("Close Velmora Utility?"));
    if (!close)
        co_return false;
    if (!m_adsl)
        co_return true;
    if (m_adsl->LinkLog_Memo->toPlainText().isEmpty() || !m_adsl->monitor().LinkLogChanged())
        co_return true;
    const bool save = co_await m_dialogs->question(QStringLiteral("Save connection log?"));
    if (save) {
        const Output::SaveDialogSettings dialog;
        const QString path = co_await m_dialogs->saveFileName(Output::closingLogFileName(), dialog.nameFilters,
                                                              dialog.defaultSuffix);
        if (!path.isEmpty()) {
            // The pane as it is now: lines logged while the dialog was open are saved too.
            const QStringList lines = paneLines(m_adsl->LinkLog_Memo);
            const auto saved = Output::savePane(Output::Pane::LinkLog, Output::withDefaultExtension(path), lines);
            if (saved.clearLinkLogChanged)
                m_adsl->monitor().setLinkLogChanged(false);
            if (!saved.error.isEmpty())
                co_await m_dialogs->error(saved.error);
        }
    }
    co_return true;
}

Telnet::Target MainWindow::telnetTarget() const
{
    return Telnet::Target{host(), community(), m_settings.advanced.TelnetPort};
}

void MainWindow::clearPane(Telnet::Pane pane)
{
    QPlainTextEdit *memo = pane == Telnet::Pane::ModeLog ? (m_adsl ? m_adsl->ADSLModeLog_Memo : nullptr)
                                                         : (m_misc ? m_misc->Status_Memo : nullptr);
    if (memo)
        memo->clear();
}

void MainWindow::addLine(Telnet::Pane pane, const QString &line)
{
    QPlainTextEdit *memo = pane == Telnet::Pane::ModeLog ? (m_adsl ? m_adsl->ADSLModeLog_Memo : nullptr)
                                                         : (m_misc ? m_misc->Status_Memo : nullptr);
    if (memo)
        memo->appendPlainText(line);
}

void MainWindow::setButtonEnabled(Telnet::Button button, bool enabled)
{
    QPushButton *target = nullptr;
    switch (button) {
    case Telnet::Button::SetADSLMode_But:
        target = m_adsl ? m_adsl->SetADSLMode_But : nullptr;
        break;
    case Telnet::Button::SetPwd_But:
        target = m_misc ? m_misc->SetPwd_But : nullptr;
        break;
    case Telnet::Button::TelnetEventLog_But:
        target = m_misc ? m_misc->TelnetEventLog_But : nullptr;
        break;
    }
    if (target)
        target->setEnabled(enabled);
}

Telnet::AdslMode MainWindow::checkedMode() const
{
    return m_adsl ? m_adsl->checkedMode() : Telnet::AdslMode::None;
}

void MainWindow::checkMode(Telnet::AdslMode mode)
{
    if (m_adsl)
        m_adsl->checkMode(mode);
}

void MainWindow::setPeriodicTimersPaused(bool paused)
{
    if (paused)
        m_options.community_editEnter();
    else
        m_options.community_editExit();
}

void MainWindow::showCountdown(int seconds)
{
    if (!m_splash) {
        m_splash = std::make_unique<TSplashForm>();
        m_splash->show();
    }
    m_splash->setCountdown(seconds);
    Q_EMIT countdownShown(seconds);
}

void MainWindow::hideCountdown()
{
    if (m_splash) {
        m_splash->hide();
        m_splash.reset();
    }
}

QCoro::Task<> MainWindow::SetADSLMode_ButClick()
{
    co_await m_session->SetADSLMode_ButClick(telnetTarget());
}

QCoro::Task<> MainWindow::SetPwd_ButClick()
{
    if (!m_misc)
        co_return;
    // The password is also the SNMP community: both go out in the settings file's encoding.
    const QByteArray typed = Snmp::communityBytes(m_misc->NewPwd_Edit->text());
    const Telnet::PasswordBoxes before{community(), Snmp::communityBytes(m_misc->CurPwd_Edit->text()), typed};
    const auto result = co_await m_session->SetPwd_ButClick(telnetTarget(), before.current, before.next);
    // Only a change the router confirmed is believed. The community box is read again: it may have
    // been edited while the session ran.
    if (!result.confirmed)
        co_return;
    const auto after = Telnet::RecordNewPassword({community(), before.current, before.next});
    m_system->community_edit->setText(QString::fromUtf8(after.community));
    m_misc->CurPwd_Edit->setText(QString::fromUtf8(after.current));
    m_misc->NewPwd_Edit->setText(QString::fromUtf8(after.next));
}

QCoro::Task<> MainWindow::StartupModeProbe()
{
    if (m_probeStarted)
        co_return;
    m_probeStarted = true;
    const auto result = co_await m_session->StartupModeProbe(telnetTarget());
    if (result.outcome != Telnet::Outcome::Failed)
        co_return;
    // The lines are separated by CR on the original platform; here by the platform's own break.
    QString text = Telnet::TelnetNotRespondingText();
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    co_await m_dialogs->information(text);
    m_options.setTelnetOnStartup(false);
}

QCoro::Task<> MainWindow::TelnetEventLog_ButClick(bool automatic)
{
    if (!m_misc)
        co_return;
    Telnet::EventLogRequest request;
    request.directory = m_misc->DirectoryEdit->text();
    request.pcAddress = m_misc->PCIP_Edit->text();
    request.server.port = m_settings.advanced.TftpPort;
    request.automatic = automatic;
    // A named target: GCC 12 destroys a temporary inside a co_await expression twice.
    const Telnet::Target target = telnetTarget();
    co_await m_eventLog->TelnetEventLog_ButClick(target, request);
}

} // namespace Ui
