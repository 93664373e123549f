/*
 * Runs the main window from its first router reads to the confirmed close. The constructor only
 * builds pages, tray, notices, frame and menus; startUp() then runs FormCreate(), which loads the
 * settings into the pages, reads the router and starts the ledger and the history, and only after
 * that is the window shown or left in the tray. Tab changes and the update button meet in
 * GetValuesBut(), which runs one page update at a time. Closing is refused at first, settled by a
 * coroutine and then repeated. Since the window can be destroyed during a co_await, the coroutines
 * test an App::Guard before they touch members again.
 */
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

#include "app/collectorrole.h"
#include "app/updatecheck.h"
#include "history/events.h"
#include "output/paneoutput.h"
#include "pages/systempage.h"
#include "snmp/client.h"
#include "snmp/community.h"
#include "snmp/counters.h"
#include "ui/aboutbox.h"
#include "ui/adslpage.h"
#include "ui/dialogs.h"
#include "ui/helpwindow.h"
#include "ui/historypage.h"
#include "ui/miscpage.h"
#include "ui/notices.h"
#include "ui/optionsmenu.h"
#include "ui/quotapage.h"
#include "ui/scrollmemo.h"
#include "ui/splashform.h"
#include "ui/startupnotice.h"
#include "ui/systempage.h"
#include "ui/telnetview.h"
#include "ui/tray.h"

namespace Ui {

namespace {

// The object name is the key openPage() searches for, and the help context becomes a property of
// the page widget, where the F1 handler and GetValuesBut() read it.
struct PageInfo {
    const char *objectName;
    const char *caption;
    int helpContext;
};

// The order is the tab order and must match the `factories` array in buildPages(), which is read
// by the same index. A row added here needs an entry at the same place there, or the index runs
// past the end of that array.
constexpr PageInfo Pages[] = {
    {"GenSysInfo", "System", HelpContext::System},
    {"Quota_Tab", "Quota", HelpContext::Quota},
    {"ADSL", "ADSL", HelpContext::Adsl},
    {"History", "History", HelpContext::History},
    {"Interfaces", "Interfaces", HelpContext::Interfaces},
    {"IP", "IP", HelpContext::IpStatistics},
    {"ICMP", "ICMP", HelpContext::Icmp},
    {"TCP", "TCP", HelpContext::TcpStatistics},
    {"UDP", "UDP", HelpContext::Udp},
    {"SNMP", "SNMP", HelpContext::Snmp},
    {"Misc", "Misc", HelpContext::Misc},
    {"Debug", "Debug", HelpContext::Debug},
};

} // namespace

MainWindow::MainWindow(MainWindowDeps deps, QWidget *parent)
    : QMainWindow(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
    , m_deps(std::move(deps)) {
    // loadSettings() uses the client without testing it, so a window must not be made without one.
    Q_ASSERT(m_deps.client);
    // Dialogs passed in stay the caller's; otherwise the window makes and owns its own. Either way
    // the rest of the code uses m_dialogs and need not know which it has.
    if (m_deps.dialogs) {
        m_dialogs = m_deps.dialogs;
    } else {
        m_ownDialogs = std::make_unique<WidgetDialogs>(this);
        m_dialogs = m_ownDialogs.get();
    }
    setObjectName(QStringLiteral("TForm1"));
    setWindowTitle(App::AppTitle);
    setWindowIcon(QIcon(QStringLiteral(":/velmora.svg")));

    // The order matters: the tray takes the quota page's ledger, the notices take the tray, the
    // frame lays out PageControl and connects to the ADSL page, and the menu bar adds the notices'
    // menu.
    buildPages();
    buildTray();
    buildNotices();
    buildFrame();
    buildMenuBar();
}

MainWindow::~MainWindow() = default;

void MainWindow::buildPages() {
    PageControl = new QTabWidget;
    PageControl->setObjectName(QStringLiteral("PageControl"));
    PageControl->setUsesScrollButtons(false);

    // Made before the loop because the telnet view and many other methods need its own type. The
    // null entry at index 0 of the factories stands for it, so the first tab gets m_system and the
    // second, index 1, gets makeQuotaPage().
    m_system = new SystemPage(*this);
    PageWidget *(*const factories[])(PageHost &) = {
        nullptr,      makeQuotaPage, makeAdslPage, makeHistoryPage, makeInterfacesPage, makeIpPage,
        makeIcmpPage, makeTcpPage,   makeUdpPage,  makeSnmpPage,    makeMiscPage,       makeDebugPage};
    int index = 0;
    for (const auto &page : Pages) {
        const auto factory = factories[index++];
        QWidget *widget = factory ? static_cast<QWidget *>(factory(*this)) : m_system;
        // A factory may return null; an empty widget then holds the tab's place, so the later
        // captions still sit on their own pages.
        if (!widget)
            widget = new QWidget;
        // The typed pointers are set only when a page really is of that class. They can stay null,
        // which is why the code further down tests m_quota, m_adsl, m_misc and m_history before
        // use.
        if (auto *quota = qobject_cast<QuotaPage *>(widget))
            m_quota = quota;
        else if (auto *adsl = qobject_cast<AdslPage *>(widget))
            m_adsl = adsl;
        else if (auto *misc = qobject_cast<MiscPage *>(widget))
            m_misc = misc;
        else if (auto *history = qobject_cast<HistoryPage *>(widget))
            m_history = history;
        widget->setObjectName(QLatin1String(page.objectName));
        widget->setProperty("helpContext", page.helpContext);
        PageControl->addTab(widget, QLatin1String(page.caption));
    }
    // The Misc page owns the telnet side; it drives the ADSL page's mode log and buttons as well.
    m_telnetView = new TelnetView(*this, m_system, m_adsl, m_misc, m_deps.telnetTick,
                                  m_misc ? static_cast<QObject *>(m_misc) : this, m_deps.telnet, m_deps.tftp);
    connect(m_telnetView, &TelnetView::countdownShown, this, &MainWindow::countdownShown);
    connect(&m_options.Uptime_Timer, &QTimer::timeout, m_system, [this] {
        Tasks::StartDetached(m_system->Uptime_TimerTimer(), ShowFailure(m_system, *m_dialogs));
    });
}

void MainWindow::buildTray() {
    m_tray = new Tray(*this, m_quota ? &m_quota->quota() : nullptr, this);
    connect(m_tray, &Tray::openRequested, this, &MainWindow::leaveTray);
    // close() ends up in closeEvent(), so leaving from the tray goes through the same saving and
    // the same question as closing the window.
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
}

// Call it once the page has a sampler, thus after startRecording(). The skip test holds its own
// copy of the settings path, so it does not depend on the window.
void MainWindow::recordInto(History::Sampler &sampler) {
    // While `velmora-cli watch` holds this settings file's collector role it samples the line into
    // the same database: the window only shows what it records.
    sampler.setSkipWhile([path = m_deps.settingsPath] { return App::CollectorHoldsLedger(path); });
    // Each sampling also feeds the notices: the PPP link, the router answering, the noise margin,
    // and the kind of a drop the history told apart.
    connect(&sampler, &History::Sampler::taken, m_notices, [this](const History::SampleOutcome &outcome) {
        Notify::Reading reading;
        reading.at = QDateTime::fromSecsSinceEpoch(outcome.reading.at);
        reading.routerAnswered = outcome.reading.answered;
        // An unknown PPP state leaves pppUp unset instead of reporting the link as down; of the
        // known states only 1 counts as up.
        if (outcome.sample.pppState)
            reading.pppUp = *outcome.sample.pppState == 1;
        reading.downSnrDb = outcome.sample.downSnr;
        // Recoveries and failed readings are not drops and are passed over. If one sampling brings
        // several drops, the last one in the list gives the kind: a drop followed by a recovery
        // still reports the drop.
        for (const History::Event &event : outcome.events) {
            if (event.kind != History::EventKind::Recovery && event.kind != History::EventKind::FailedReading)
                reading.dropKind = History::kindText(event.kind);
        }
        m_notices->take(reading);
    });
}

// Readings reach the notices from up to three sources: the ADSL page, the quota page and, once
// recording starts, the history sampler. Each fills in only the fields it knows.
void MainWindow::buildNotices() {
    m_notices = new Notices(*m_tray, this);
    connect(m_notices, &Notices::pageWanted, this, &MainWindow::openPage);
    if (m_adsl)
        connect(m_adsl, &AdslPage::readingTaken, m_notices, &Notices::take);
    if (m_quota)
        connect(m_quota, &QuotaPage::ledgerRead, m_notices, [this] {
            Notify::Reading reading;
            reading.at = QDateTime::currentDateTime();
            reading.quotaPercent = m_quota->usedPercent();
            reading.quotaPeriod = m_quota->periodName();
            m_notices->take(reading);
        });
}

// A name that matches no page leaves the current tab as it is, but the window is still brought
// forward. Moving to another tab also starts an update, through the currentChanged handler.
void MainWindow::openPage(const QString &objectName) {
    for (int i = 0; i < PageControl->count(); ++i) {
        if (PageControl->widget(i)->objectName() == objectName) {
            PageControl->setCurrentIndex(i);
            break;
        }
    }
    if (m_tray->active() || isHidden() || isMinimized())
        leaveTray();
    else
        activateWindow();
}

void MainWindow::buildFrame() {
    GetValues_But = new QPushButton(QStringLiteral("&Update"));
    GetValues_But->setObjectName(QStringLiteral("GetValues_But"));
    GetValues_But->setAutoDefault(false);
    Help_But = new QPushButton(QStringLiteral("&Help"));
    Help_But->setObjectName(QStringLiteral("Help_But"));
    Help_But->setDefault(true);

    auto *central = new QWidget;
    auto *layout = new QVBoxLayout(central);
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

    // Connected only after buildPages() has added the tabs: the first tab added becomes the
    // current one, and its signal would otherwise start an update before the settings are loaded.
    connect(PageControl, &QTabWidget::currentChanged, this, [this] {
        GetValues_But->setEnabled(true); // the page is changing
        Tasks::StartDetached(GetValuesBut(Caller::PageControl), ShowFailure(this, *m_dialogs));
    });
    connect(GetValues_But, &QPushButton::clicked, this, [this] {
        Tasks::StartDetached(GetValuesBut(Caller::UpdateButton), ShowFailure(this, *m_dialogs));
    });
    connect(Help_But, &QPushButton::clicked, this, &MainWindow::Help_ButClick);

    if (m_adsl)
        connect(m_adsl, &AdslPage::helpFocusWanted, Help_But, [this] { Help_But->setFocus(); });

    // While the router address or community is edited, the periodic work pauses.
    m_system->IPaddress_Edit->installEventFilter(this);
    m_system->community_edit->installEventFilter(this);
}

// Needs m_notices and, for the F1 fallback, the buttons from buildFrame().
void MainWindow::buildMenuBar() {
    auto *file = menuBar()->addMenu(QStringLiteral("File"));
    file->setObjectName(QStringLiteral("File1"));
    file->setProperty("helpContext", 10);
    file->addSeparator();
    auto *exit = file->addAction(QStringLiteral("&Exit"));
    exit->setObjectName(QStringLiteral("Exit1"));
    connect(exit, &QAction::triggered, this, &QWidget::close);

    auto *options = menuBar()->addMenu(QStringLiteral("Options"));
    options->setObjectName(QStringLiteral("Options1"));
    options->setProperty("helpContext", 20);
    m_optionsMenu = new OptionsMenu(options, m_options, this);
    m_notices->addMenu(options, this)->installEventFilter(this);

    auto *help = menuBar()->addMenu(QStringLiteral("Help"));
    help->setObjectName(QStringLiteral("Help1"));
    help->setProperty("helpContext", 30);
    // Passes the menus' key presses through eventFilter(), which answers F1 with the topic stored
    // on the menu.
    for (QMenu *menu : {file, options, help})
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
            // A widget without the property reads as 0, and the walk goes on to its parent.
            // PageControl is passed over because it only carries the stamped context, which
            // Help_ButClick() uses anyway when nothing is found.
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

QString MainWindow::statusText() const {
    return m_statusText->text();
}

// Clears only the error text; any other text in the status bar, such as a progress message, is
// left alone.
void MainWindow::routerAnswered() {
    if (statusText() == App::ErrorText)
        setStatusText(App::ReadyText);
}

RouterIdentity MainWindow::routerIdentity() const {
    return RouterIdentity{m_system->firmware_ver_label->text(), m_system->RouterDesc_Label->text()};
}

// Reads back what stampHelpContext() last set; 0 before the first stamp.
int MainWindow::helpContext() const {
    return GetValues_But->property("helpContext").toInt();
}

HelpWindow *MainWindow::helpWindow() {
    if (!m_help)
        m_help = new HelpWindow(this);
    return m_help;
}

void MainWindow::setStatusText(const QString &text) {
    m_statusText->setText(text);
}

// Qt keeps override cursors on a stack, so each call with true needs exactly one with false, on
// early exits too, or the wait cursor stays.
void MainWindow::setBusyCursor(bool busy) {
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void MainWindow::beep() {
    ++m_beeps;
    QApplication::beep();
}

// The same context goes on the tabs and both buttons. helpContext() reads it from the update
// button only, so the three must be stamped together.
void MainWindow::stampHelpContext(int context) {
    for (QWidget *w : {static_cast<QWidget *>(PageControl), static_cast<QWidget *>(GetValues_But),
                       static_cast<QWidget *>(Help_But)})
        w->setProperty("helpContext", context);
}

void MainWindow::focusPageControl() {
    if (isVisible())
        PageControl->setFocus();
}

void MainWindow::Help_ButClick() {
    showHelpFor(helpContext());
}

void MainWindow::showHelpFor(int context) {
    helpWindow()->showContext(context);
}

// Does two separate jobs: it tells the options when the address or community field gains or loses
// focus, without consuming the event, and it takes F1 from the menus. Only the F1 key press is
// swallowed.
bool MainWindow::eventFilter(QObject *watched, QEvent *event) {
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
            // An open popup grabs keyboard and mouse, so the menu goes before the help window
            // comes up. The context was read beforehand, while the active entry was still known.
            menu->close();
            showHelpFor(context);
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// Taken from the field as it stands, so an edited address applies at once, before saveSettings()
// has stored it.
QString MainWindow::host() const {
    return m_system->IPaddress_Edit->text();
}

void MainWindow::setRouterAddress(const QString &address) {
    m_system->IPaddress_Edit->setText(address);
}

QByteArray MainWindow::community() const {
    return Snmp::communityBytes(m_system->community_edit->text());
}

QChar MainWindow::passwordMask() const {
    return QChar(
        style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, m_system->community_edit));
}

void MainWindow::setUpdateEnabled(bool enabled) {
    GetValues_But->setEnabled(enabled);
}

bool MainWindow::isActivePage(const QWidget *page) const {
    return PageControl->currentWidget() == page;
}

// Runs the start-up steps in a fixed order: settings, system page, quota, history, telnet probe,
// tray. The reads use the address and community that loadSettings() puts into the fields, so
// nothing may be read before it.
QCoro::Task<> MainWindow::FormCreate() {
    // Start values are the members' initial values; the settings come first.
    for (const QString &notice : loadSettings())
        co_await m_dialogs->error(notice);
    // Tells whether the window still exists. After each co_await that follows, `this` may be gone,
    // so the guard is tested before the next member is used.
    const App::Guard alive(this);
    co_await m_system->GenSysInfoClick();
    if (!alive)
        co_return;
    // Without a full quota there is nothing to count against: no reads, no box, no beep.
    if (m_interfaces.InterfaceCount != 0 && m_quota && m_quota->fullQuotaSet())
        co_await m_quota->CalcQuota_ButClick();
    if (!alive)
        co_return;
    // The quota ledger counts from here on, whatever page is shown.
    if (m_quota) {
        // Unlike the calculation above, this reading is taken even when no full quota is set.
        co_await m_quota->LedgerReading();
        if (!alive)
            co_return;
        m_quota->startLedger();
    }
    // The line history records from here on, into its own database.
    if (m_history) {
        // The sampler exists only after this call, and it can still be null when recording did not
        // start; the notices then simply get no readings from the history.
        m_history->startRecording(m_quota ? &m_quota->quota() : nullptr);
        if (History::Sampler *sampler = m_history->sampler())
            recordInto(*sampler);
    }
    if (m_options.telnetOnStartup())
        co_await m_telnetView->StartupModeProbe();
    if (!alive)
        co_return;
    // Keeps the wish even if no tray was found. startUp() compares it with whether an icon is
    // really shown.
    m_startInTray = m_options.minimiseOnStartup();
    if (m_startInTray && m_tray->lookForTray())
        m_tray->EnterTray();
}

// Has three outcomes: the window is shown; it stays hidden behind a tray icon; or, when the tray
// was wanted but no icon came up, it is shown minimised.
QCoro::Task<> MainWindow::startUp() {
    // Owned by the window, so it goes with a window closed before the reads end.
    QPointer<StartupNotice> notice = new StartupNotice(
        this, [this] { return QStringLiteral("Reading the router at %1 \u2026").arg(host()); });
    notice->start();
    const App::Guard alive(this);
    co_await FormCreate();
    if (!alive)
        co_return;
    // The QPointer is null if the notice has already gone, and deleting null does nothing.
    delete notice;
    applyTaskBarVisibility();
    if (!m_startInTray)
        show();
    else if (!m_tray->iconShown()) {
        m_tray->LeaveTray();
        showMinimized(); // no tray to live in: a minimised window stays reachable
    }
}

// Qt hides a window whose flags are set, so a caller that wants it on screen must show it
// afterwards, as leaveTray() does. The comparison avoids that hiding when the type is already
// right. Only the type bits change; the title bar and button hints are kept.
void MainWindow::applyTaskBarVisibility() {
    // A tool window has no taskbar entry.
    const Qt::WindowFlags type = m_options.hideInTaskBar() ? Qt::Tool : Qt::Window;
    if ((windowFlags() & Qt::WindowType_Mask) != type)
        setWindowFlags((windowFlags() & ~Qt::WindowType_Mask) | type);
}

void MainWindow::setVisible(bool visible) {
    // The size is worked out once, at the first show, when all pages are built. Later shows, such
    // as a return from the tray, keep it.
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

void MainWindow::keyPressEvent(QKeyEvent *event) {
    // A default button works only in a dialog: here the key comes up from a control that ignored it.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The Enter key of the number pad arrives with the keypad modifier; without it that key counts
    // as a plain Enter too.
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (enter && modifiers == Qt::NoModifier && Help_But->isVisible() && Help_But->isEnabled()) {
        Help_But->animateClick();
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void MainWindow::changeEvent(QEvent *event) {
    QMainWindow::changeEvent(event);
    // Minimising goes to the tray only if there is one, and not while FormCloseQuery() is running;
    // in those cases it stays an ordinary minimise.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && isVisible() && m_tray->lookForTray() &&
        !m_closeQueryRunning)
        QTimer::singleShot(0, this, [this] {
            // This runs on a later turn of the event loop, after the state change has been
            // handled. The window may have been restored by then, so the state is tested again.
            if (isMinimized())
                enterTray();
        });
}

void MainWindow::enterTray() {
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

// The flags are set before showNormal() because setting them can hide the window; raising and
// activating make sense only once it is visible again.
void MainWindow::leaveTray() {
    m_tray->LeaveTray();
    applyTaskBarVisibility();
    showNormal();
    raise();
    activateWindow();
}

App::WebAddresses MainWindow::webAddresses() const {
    const auto &a = m_settings.advanced;
    return App::WebAddresses{a.UpdateHost, a.ProbeHost, a.WebSiteAddress, a.ContactMailAddress,
                             a.RouterMakerSiteAddress};
}

QCoro::Task<> MainWindow::CheckforupdateVersion1Click() {
    const App::Guard alive(this);
    // The App:: prefix is needed: without it the name would mean this method, which would call
    // itself.
    const auto result = co_await App::CheckforupdateVersion1Click(httpFetcher(), webAddresses());
    if (!alive)
        co_return;
    if (result.ok)
        co_await m_dialogs->information(result.text());
    else
        co_await m_dialogs->error(result.error);
}

void MainWindow::About1Click() {
    auto *box = new AboutBox(webAddresses(), this);
    // open() returns at once, so the box cannot be freed here; it deletes itself when closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

// Updates the current page, with m_updating keeping a second run out while one is waiting for the
// router. A request that arrives meanwhile is noted and served by the loop of the running call.
QCoro::Task<> MainWindow::GetValuesBut(Caller caller) {
    const App::Guard alive(this);
    App::Running running(this, m_updating);
    if (!running.entered()) {
        // One update at a time; the latest request runs when the current one ends.
        m_pendingDispatch = true;
        // Only the last caller is kept. If a tab change and then two clicks arrive during one
        // update, a single further update follows, as for the button.
        m_pendingCaller = caller;
        co_return;
    }
    do {
        // Cleared before the update, not after: a request made while the page is being read sets
        // it again, and clearing it later would lose that request.
        m_pendingDispatch = false;
        // Looked up on each round, because the user may have changed the tab during the last
        // update.
        QWidget *current = PageControl->currentWidget();
        if (auto *page = qobject_cast<PageWidget *>(current)) {
            co_await page->update(caller);
            if (!alive)
                co_return;
        } else {
            // An empty placeholder tab has nothing to read, so only its help topic is set.
            stampHelpContext(current->property("helpContext").toInt());
        }
        caller = m_pendingCaller;
    } while (m_pendingDispatch);
}

// Sets up the client and fills the fields and pages from the settings file. It shows nothing
// itself: the notices are returned, and FormCreate() puts them up one after another.
QStringList MainWindow::loadSettings() {
    const auto loaded = Settings::SettingsFile(m_deps.settingsPath).load();
    // The full set is kept, since saveSettings() writes it back whole.
    m_settings = loaded.values;
    m_deps.client->setVersion(m_settings.systemInfo.snmpV2c ? Snmp::Version::V2c : Snmp::Version::V1);
    m_deps.client->setRetries(m_settings.advanced.Retries);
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
    m_notices->loadSettings(m_settings.notifications, m_deps.settingsPath);
    return loaded.notices;
}

// Collects the current values into m_settings and writes the full set, so values with no field
// here, and those of a page that is absent, go back as m_settings holds them. Returns an empty
// string on success, else the error text.
QString MainWindow::saveSettings() {
    m_settings.systemInfo.ip = m_system->IPaddress_Edit->text();
    m_settings.systemInfo.community = m_system->community_edit->text();
    m_options.store(m_settings.options);
    if (m_misc)
        m_settings.eventLog.directory = m_misc->DirectoryEdit->text();
    if (m_quota) {
        m_quota->storeSettings(m_settings.quota);
        m_quota->storeLedger(m_settings.ledger);
    }
    m_settings.notifications = m_notices->settings();
    const auto saved = Settings::SettingsFile(m_deps.settingsPath).save(m_settings, App::FileVersionText());
    return saved.ok ? QString() : saved.error;
}

// Is passed twice for one close. The first time m_closeApproved is false, and closeAttempt() takes
// over; if it approves, it sets the flag and closes again, and that second event is accepted.
void MainWindow::closeEvent(QCloseEvent *event) {
    if (m_closeApproved) {
        event->accept();
        if (m_tray->active())
            m_tray->LeaveTray();
        // A confirmed close ends the program. Qt does not end it when the closing window is a tool
        // window (hidden from the task bar) or is in the tray: neither counts as the last window.
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        return;
    }
    // The answer comes only later, from a coroutine, while Qt needs a result now, so the event is
    // refused for the time being.
    event->ignore();
    Tasks::StartDetached(closeAttempt(), ShowFailure(this, *m_dialogs));
}

QCoro::Task<> MainWindow::closeAttempt() {
    const App::Guard alive(this);
    // A local: GCC 12 miscompiles a co_await inside the condition.
    const bool approved = co_await FormCloseQuery();
    if (alive && approved) {
        m_closeApproved = true;
        // Not from inside the close event that started this: Qt ignores a nested close.
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }
}

// Returns true only if the window may close. A further close request while one is being settled
// gets false at once, so there is never a second question beside the first.
QCoro::Task<bool> MainWindow::FormCloseQuery() {
    const App::Guard alive(this);
    App::Running running(this, m_closeQueryRunning);
    if (!running.entered())
        co_return false;
    // The used quota that the save stores comes from a last reading, whatever page is shown.
    if (m_quota) {
        co_await m_quota->LedgerReading();
        if (!alive)
            co_return false;
        co_await m_quota->QuotaClick(Caller::Window);
        if (!alive)
            co_return false;
    }
    // Saved before the question is asked, so the settings are on disk even if the user then
    // answers no. A failed save is reported but does not prevent the close.
    const QString error = saveSettings();
    if (!error.isEmpty())
        co_await m_dialogs->error(error);
    if (!alive)
        co_return false;
    const bool close = co_await m_dialogs->question(QStringLiteral("Close Velmora Utility?"));
    if (!alive || !close)
        co_return false;
    if (!m_adsl)
        co_return true;
    // With an ADSL page the last word is its own: a false from here keeps the window open even
    // after the user agreed to close.
    co_return co_await m_adsl->offerSaveAtClose();
}

} // namespace Ui
