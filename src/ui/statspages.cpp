/*
 * Builds the statistics pages and runs their reads as coroutines. Small helpers turn tables of
 * field descriptions into grids of captions and values, and add text panes with their buttons. An
 * update goes the same way on the pages that read: enter the page's running flag, mark the host
 * busy, wait for the read, check that the page still exists, then hand the result to the host's
 * display code. Controls are found again by object name, so the names given here must match those
 * in the results. The factories at the end are the way in from outside.
 */
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <span>

#include "pages/counterpages.h"
#include "pages/debugpage.h"
#include "pages/interfacespage.h"
#include "pages/ippage.h"
#include "pages/tcppage.h"
#include "pages/udppage.h"
#include "ui/dialogs.h"
#include "ui/named.h"
#include "ui/pagehost.h"
#include "ui/panebuttons.h"
#include "ui/scrollmemo.h"

namespace Ui {

namespace {

void setBold(QWidget *widget) {
    QFont font = widget->font();
    font.setBold(true);
    widget->setFont(font);
}

/// A field's value label, named `name`, and its caption; the caption's buddy is the value, so one
/// finds the other.
QLabel *addValue(QGridLayout *grid, int row, int column, const QString &name, const Pages::Field &field,
                 bool bold) {
    auto *value = named(new QLabel(QString::fromLatin1(field.initial)), name);
    value->setTextFormat(Qt::PlainText);
    value->setMinimumWidth(70);
    auto *label = new QLabel(QString::fromLatin1(field.caption));
    label->setBuddy(value);
    // A field without a hint has a null pointer here, and its caption gets no tooltip.
    if (field.hint)
        label->setToolTip(QString::fromLatin1(field.hint));
    if (bold)
        setBold(value);
    // One logical column takes two grid columns, the caption in the even one and the value in the
    // odd one: column 1 fills grid columns 2 and 3. Code that looks a caption up by its cell
    // relies on this.
    grid->addWidget(label, row, column * 2);
    grid->addWidget(value, row, column * 2 + 1);
    return value;
}

/// Bold value labels in columns of `perColumn`, in table order.
QGridLayout *statisticsGrid(std::span<const Pages::Field> fields, int perColumn) {
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    int index = 0;
    for (const auto &field : fields) {
        // Fills downwards first. With perColumn 10, the field at index 12 goes to row 2 of logical
        // column 1, the third place in the second column.
        addValue(grid, index % perColumn, index / perColumn, QString::fromLatin1(field.name), field, true);
        ++index;
    }
    // The stretch goes to the first unused column and, as rows run from 0 to perColumn - 1, to the
    // first unused row. These empty cells take the spare room, so the values stay together at the
    // top left.
    grid->setColumnStretch(grid->columnCount(), 1);
    grid->setRowStretch(perColumn, 1);
    return grid;
}

QPushButton *button(const char *name, const char *caption) {
    auto *b = named(new QPushButton(QString::fromLatin1(caption)), name);
    b->setAutoDefault(false); // Enter stays with the window's default button
    return b;
}

/// A table pane with its Copy, Save and Print buttons below it.
QWidget *tableWithButtons(PageHost &host, const char *pane, const char *copy, const char *save,
                          const char *print, QWidget *into = nullptr) {
    // A caller that needs a named sheet or a group box passes it as `into`; the layout is
    // installed on it, so it must not have one yet. Without it a new, parentless widget is
    // returned for the caller to place.
    QWidget *box = into ? into : new QWidget;
    auto *layout = new QVBoxLayout(box);
    QPlainTextEdit *memo = makeTablePane(pane);
    memo->setMinimumSize(560, 330);
    layout->addWidget(memo);
    auto *buttons = new QHBoxLayout;
    QPushButton *copyButton = button(copy, "Copy table");
    QPushButton *saveButton = button(save, "Save table");
    QPushButton *printButton = button(print, "Print table");
    buttons->addWidget(copyButton);
    buttons->addWidget(saveButton);
    buttons->addWidget(printButton);
    buttons->addStretch();
    layout->addLayout(buttons);
    PaneButtons::attach(host, memo, {copyButton, saveButton, printButton});
    return box;
}

/// Shows a page update and brings each pane it filled back to its first line.
QCoro::Task<> apply(PageHost &host, QWidget *page, Pages::PageResult result) {
    // The page can be deleted while the update is being shown, so it is looked at again only after
    // this pointer has been tested. The result is a by-value parameter and therefore lives in the
    // coroutine's frame across the wait.
    const QPointer<QWidget> alive(page);
    co_await applyPageResult(host, page, result);
    if (!alive)
        co_return;
    for (const auto &pane : result.panes) {
        // Panes are looked up by object name among the page's children; a name that matches none
        // is skipped.
        if (auto *memo = page->findChild<QPlainTextEdit *>(pane.name))
            ScrollMemo(memo, 0);
    }
}

// ---------------------------------------------------------------------------------------------

class InterfacesPage final : public PageWidget {
    Q_OBJECT

public:
    explicit InterfacesPage(PageHost &host);
    QCoro::Task<> update(Caller) override { return InterfacesClick(); }

private:
    QCoro::Task<> InterfacesClick();
    QCoro::Task<> Interfaces_TimerTimer();

    PageHost &m_host;
    // Shared by the Update button and the timer, since both end in InterfacesClick.
    bool m_updating = false;
};

/// Where each of the interface columns stands in its group, in the order of the columns.
struct Place {
    // Applies to the value and its caption alike.
    bool bold;
    int row;
    // Counts caption and value pairs, not grid columns: 2 stands for grid columns 4 and 5.
    int column;
};

// First line: status, last change, MTU; second: bytes in, in errors, unknown protocols; third: bytes
// out, out errors, output queue.
constexpr Place InterfacePlaces[] = {
    {false, 0, 0}, {false, 0, 1}, {false, 0, 2}, {false, 1, 0}, {false, 2, 0},
    {true, 1, 1},  {true, 2, 1},  {false, 1, 2}, {false, 2, 2},
};
// The constructor walks both tables with one index. This catches a column added to just one of
// them, but not a change of order, which would put values in the wrong places.
static_assert(std::size(InterfacePlaces) == std::size(Pages::InterfacesPage::Columns));

InterfacesPage::InterfacesPage(PageHost &host)
    : m_host(host) {
    auto *layout = new QVBoxLayout(this);
    const auto &columns = Pages::InterfacesPage::Columns;
    for (const auto &group : Pages::InterfacesPage::Groups) {
        auto *box = named(new QGroupBox(QString::fromLatin1(group.box.initial)), group.box.name);
        auto *grid = new QGridLayout(box);
        grid->setHorizontalSpacing(12);
        for (std::size_t i = 0; i < std::size(columns); ++i) {
            const Place &place = InterfacePlaces[i];
            // The group and the column together give the label its name, so the same column has a
            // label of its own in each group box. Bold is left off here because the lines below
            // set it on the caption too.
            QLabel *value = addValue(grid, place.row, place.column,
                                     Pages::InterfacesPage::labelName(group, columns[i]), columns[i], false);
            if (place.bold) {
                setBold(value);
                // addValue returns the value alone, so the caption is fetched from its cell. The
                // item exists because addValue has just filled that cell.
                setBold(qobject_cast<QLabel *>(grid->itemAtPosition(place.row, place.column * 2)->widget()));
            }
            // Compares the characters of the OID, not its address. The tooltip goes on the value,
            // while the field's own hint sits on the caption.
            if (QByteArrayView(columns[i].oid) == Snmp::Mib::ifLastChange)
                value->setToolTip(QStringLiteral("Days:Hours:Mins:Secs"));
        }
        // The places use logical columns 0 to 2, which are grid columns 0 to 5, so 6 is the first
        // free one and takes the spare width.
        grid->setColumnStretch(6, 1);
        layout->addWidget(box);
    }
    layout->addStretch();
    // The timer belongs to the host's options and is not owned here. Naming this page as the
    // context ends the connection when the page is destroyed.
    connect(&m_host.options().Interfaces_Timer, &QTimer::timeout, this,
            [this] { Tasks::StartDetached(Interfaces_TimerTimer(), ShowFailure(this, m_host.dialogs())); });
}

// Reads the counters with the host's current interfaces and units. After the wait `alive` has to
// be tested before m_host or any other member is used, because the page may have been destroyed
// meanwhile and the coroutine would be using a dead object.
QCoro::Task<> InterfacesPage::InterfacesClick() {
    const App::Guard alive(this);
    App::Running running(this, m_updating);
    if (!running.entered())
        co_return;
    App::Busy busy(m_host, this, HelpContext::Interfaces);
    const auto result =
        co_await Pages::InterfacesPage::update(m_host.client(), m_host.community(), m_host.host(),
                                               m_host.routerInterfaces(), m_host.settings().quota.units);
    if (!alive)
        co_return;
    co_await apply(m_host, this, result);
}

QCoro::Task<> InterfacesPage::Interfaces_TimerTimer() {
    // Real-time display reads only while this page is on view.
    if (!m_host.isActivePage(this) || !m_host.options().Interfaces_Timer.isActive())
        co_return;
    co_await InterfacesClick();
}

// ---------------------------------------------------------------------------------------------

/// A page of counters in bold value labels; the ICMP and SNMP pages.
class CounterPage final : public PageWidget {
    Q_OBJECT

public:
    using Update = QCoro::Task<Pages::PageResult> (*)(Snmp::Client &, QByteArray, QString);
    // The ICMP and SNMP pages differ only in what is passed here: the field table, the column
    // height, the help context and the read function. `fields` is used during construction and not
    // kept.
    CounterPage(PageHost &host, std::span<const Pages::Field> fields, int perColumn, int helpContext,
                Update read)
        : m_host(host)
        , m_helpContext(helpContext)
        , m_update(read) {
        auto *layout = new QVBoxLayout(this);
        layout->addLayout(statisticsGrid(fields, perColumn));
    }
    QCoro::Task<> update(Caller) override;

private:
    PageHost &m_host;
    int m_helpContext;
    Update m_update;
    bool m_updating = false;
};

// The caller makes no difference on these pages: opening the page and pressing Update do the same
// read.
QCoro::Task<> CounterPage::update(Caller) {
    const App::Guard alive(this);
    App::Running running(this, m_updating);
    if (!running.entered())
        co_return;
    App::Busy busy(m_host, this, m_helpContext);
    const auto result = co_await m_update(m_host.client(), m_host.community(), m_host.host());
    if (!alive)
        co_return;
    co_await apply(m_host, this, result);
}

// ---------------------------------------------------------------------------------------------

/// A page whose update reads statistics and tables, with an inner page control of sheets whose help
/// contexts follow the sheet shown: the IP and TCP pages.
class TabbedTablePage final : public PageWidget {
    Q_OBJECT

public:
    using Update = QCoro::Task<Pages::PageResult> (*)(Snmp::Client &, QByteArray, QString, bool);
    using TabContext = std::optional<int> (*)(int);
    TabbedTablePage(PageHost &host, QTabWidget *tabs, Update read, TabContext tabContext)
        : m_host(host)
        , m_tabs(tabs)
        , m_update(read)
        , m_tabContext(tabContext) {
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(m_tabs);
        // Changing the sheet, by the user or by update(), passes the new sheet's help context to
        // the host. A sheet for which the function returns nothing leaves the context as it was.
        // The builders finish their tabs before this connection is made, so their own choice of
        // sheet stamps nothing.
        connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
            if (const auto context = m_tabContext(index))
                m_host.stampHelpContext(*context);
        });
    }
    QCoro::Task<> update(Caller caller) override;

private:
    PageHost &m_host;
    QTabWidget *m_tabs;
    Update m_update;
    TabContext m_tabContext;
    bool m_updating = false;
};

// The caller decides two things: whether the first sheet is brought up, and what the read is told
// through its last argument. The result may then name a sheet to show.
QCoro::Task<> TabbedTablePage::update(Caller caller) {
    const App::Guard alive(this);
    App::Running running(this, m_updating);
    if (!running.entered())
        co_return;
    // Opening the page shows the first sheet; the Update button keeps the sheet and its help topic.
    const bool fromUpdateButton = caller == Caller::UpdateButton;
    // A first sheet without a context of its own gives 0, the same value the Update button passes.
    const int firstContext = m_tabContext(0).value_or(0);
    App::Busy busy(m_host, this, fromUpdateButton ? 0 : firstContext);
    if (!fromUpdateButton)
        m_tabs->setCurrentIndex(0);
    const auto result =
        co_await m_update(m_host.client(), m_host.community(), m_host.host(), fromUpdateButton);
    if (!alive)
        co_return;
    // Empty when the read has no sheet to ask for; the current one then stays. A real change of
    // index also runs the currentChanged handler and so stamps the help context.
    if (result.innerTab)
        m_tabs->setCurrentIndex(*result.innerTab);
    co_await apply(m_host, this, result);
}

// The order of the addTab calls fixes the sheet numbers: 0 statistics, 1 addresses, 2 routes, 3
// net to media. helpContextForTab and the result's innerTab work with these numbers, so a sheet
// moved or inserted here has to be matched there.
PageWidget *makeIpTabs(PageHost &host) {
    auto *tabs = named(new QTabWidget, "IP_PageControl");
    auto *statistics = named(new QWidget, "StatisticsTab");
    auto *layout = new QVBoxLayout(statistics);
    layout->addLayout(statisticsGrid(Pages::IpPage::Fields, 10));
    tabs->addTab(statistics, QStringLiteral(" Statistics "));
    tabs->addTab(tableWithButtons(host, "AddrTable_Memo", "AddrTableCopy_But", "AddrTableSave_But",
                                  "AddrTablePrint_But", named(new QWidget, "AddressTab")),
                 QStringLiteral(" Address table "));
    tabs->addTab(tableWithButtons(host, "RouteTable_Memo", "RouteTableCopy_But", "RouteTableSave_But",
                                  "RouteTablePrint_But", named(new QWidget, "RouteTab")),
                 QStringLiteral(" Route table "));
    tabs->addTab(tableWithButtons(host, "MediaTable_Memo", "MediaTableCopy_But", "MediaTableSave_But",
                                  "MediaTablePrint_But", named(new QWidget, "NetToMediaTab")),
                 QStringLiteral(" Net to Media table "));
    return new TabbedTablePage(host, tabs, &Pages::IpPage::update, &Pages::IpPage::helpContextForTab);
}

// Sheet 0 holds the statistics and sheet 1 the connections, and the same rule about their order
// holds as for the IP sheets.
PageWidget *makeTcpTabs(PageHost &host) {
    auto *tabs = named(new QTabWidget, "TCP_PageControl");
    auto *statistics = named(new QWidget, "Statistics_Sheet");
    auto *layout = new QVBoxLayout(statistics);
    layout->addLayout(statisticsGrid(Pages::TcpPage::Fields, 7));
    tabs->addTab(statistics, QStringLiteral(" Statistics "));
    tabs->addTab(tableWithButtons(host, "TCPTable_Memo", "TCPTableCopy_But", "TCPSave_But",
                                  "TCPTablePrint_But", named(new QWidget, "ConnTable_Sheet")),
                 QStringLiteral(" Connection table "));
    // The connection table is the sheet shown until the page is first opened.
    tabs->setCurrentIndex(1);
    return new TabbedTablePage(host, tabs, &Pages::TcpPage::update, &Pages::TcpPage::helpContextForTab);
}

// ---------------------------------------------------------------------------------------------

class UdpPage final : public PageWidget {
    Q_OBJECT

public:
    explicit UdpPage(PageHost &host);
    QCoro::Task<> update(Caller) override;

private:
    PageHost &m_host;
    bool m_updating = false;
};

UdpPage::UdpPage(PageHost &host)
    : m_host(host) {
    auto *layout = new QVBoxLayout(this);
    auto *stats = named(new QGroupBox(QStringLiteral(" Statistics ")), "UDPStats_GBox");
    auto *statsLayout = new QVBoxLayout(stats);
    statsLayout->addLayout(statisticsGrid(Pages::UdpPage::Fields, 2));
    layout->addWidget(stats);
    auto *listeners = named(new QGroupBox(QStringLiteral(" Listener table ")), "GroupBox2");
    // The group box itself is passed as the container, so the returned pointer is the same box and
    // can be ignored.
    tableWithButtons(host, "UDPTable_Memo", "UDPTableCopy_But", "UDPTableSave_But", "UDPTablePrint_But",
                     listeners);
    // The group box holds a single text pane, so a search by type finds it. The height of 260
    // replaces the 330 that the helper sets, leaving room for the statistics above.
    listeners->findChild<QPlainTextEdit *>()->setMinimumSize(560, 260);
    layout->addWidget(listeners);
}

QCoro::Task<> UdpPage::update(Caller) {
    const App::Guard alive(this);
    App::Running running(this, m_updating);
    if (!running.entered())
        co_return;
    App::Busy busy(m_host, this, HelpContext::Udp);
    const auto result = co_await Pages::UdpPage::update(m_host.client(), m_host.community(), m_host.host());
    if (!alive)
        co_return;
    co_await apply(m_host, this, result);
}

// ---------------------------------------------------------------------------------------------

class DebugPage final : public PageWidget {
    Q_OBJECT

public:
    explicit DebugPage(PageHost &host);
    QCoro::Task<> update(Caller) override;

private:
    QCoro::Task<> dump(Pages::DebugPage::Dump which);

    PageHost &m_host;
    QPlainTextEdit *DebugLog_Memo;
    // Shared by both dump buttons, so the two table reads go through the same App::Running check.
    bool m_dumping = false;
};

DebugPage::DebugPage(PageHost &host)
    : m_host(host)
    , DebugLog_Memo(makeTablePane("DebugLog_Memo")) {
    auto *heading = named(new QLabel(QStringLiteral("Debug log")), "DebugLogHeading_Label");
    setBold(heading);
    DebugLog_Memo->setMinimumSize(460, 380);
    QPushButton *interfaces = button("InterfaceTable_But", "Interface table");
    QPushButton *ip = button("IPAddrTable_But", "IP table");
    QPushButton *clear = button("DebugLogClear_But", "Clear log");
    QPushButton *copy = button("DebugLogCopy_But", "Copy log");
    QPushButton *save = button("SaveDebugLog_But", "Save log");
    QPushButton *print = button("DebugPrint_But", "Print log");

    auto *buttons = new QVBoxLayout;
    buttons->addWidget(interfaces);
    buttons->addWidget(ip);
    buttons->addSpacing(16);
    // Adding the widgets here fixes their order on screen; the gap above sets the two reading
    // buttons apart from the four that work on the log.
    for (QPushButton *b : {clear, copy, save, print})
        buttons->addWidget(b);
    buttons->addStretch();
    auto *row = new QHBoxLayout;
    row->addWidget(DebugLog_Memo, 1);
    row->addLayout(buttons);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addLayout(row);

    PaneButtons::attach(host, DebugLog_Memo, {clear, copy, save, print});
    // The clicked signal cannot wait for a coroutine, so the dump is started detached, with
    // ShowFailure as its failure handler.
    connect(interfaces, &QPushButton::clicked, this, [this] {
        Tasks::StartDetached(dump(Pages::DebugPage::Dump::Interfaces), ShowFailure(this, m_host.dialogs()));
    });
    connect(ip, &QPushButton::clicked, this, [this] {
        Tasks::StartDetached(dump(Pages::DebugPage::Dump::Ip), ShowFailure(this, m_host.dialogs()));
    });
}

QCoro::Task<> DebugPage::update(Caller) {
    // Nothing to read: the page only takes the Update button out of use while it is shown.
    m_host.setUpdateEnabled(false);
    m_host.stampHelpContext(HelpContext::Debug);
    m_host.focusPageControl();
    co_return;
}

// Reads one table and puts it in the log. There are two waits, the read and the display of its
// result, and the page may go away during either, hence the two tests of `alive`.
QCoro::Task<> DebugPage::dump(Pages::DebugPage::Dump which) {
    const App::Guard alive(this);
    App::Running running(this, m_dumping);
    if (!running.entered())
        co_return;
    App::Busy busy(m_host, this, 0, false);
    // Taken before the wait, so it tells the read whether the log held text when the button was
    // pressed.
    const bool logHasLines = !DebugLog_Memo->document()->isEmpty();
    const auto result = co_await Pages::DebugPage::dump(m_host.client(), m_host.community(), m_host.host(),
                                                        which, logHasLines);
    if (!alive)
        co_return;
    co_await applyPageResult(m_host, this, result);
    if (!alive)
        co_return;
    // Scrolls the log whatever panes the result names, where apply() would scroll just those
    // listed in it.
    ScrollMemo(DebugLog_Memo, 0);
}

} // namespace

// The factories give the pages no parent, so the caller takes charge of them. A page keeps a
// reference to the host, which must therefore outlive it.
PageWidget *makeInterfacesPage(PageHost &host) {
    return new InterfacesPage(host);
}

PageWidget *makeIpPage(PageHost &host) {
    return makeIpTabs(host);
}

// With 13 fields to a column, the field at index 13 starts the second column.
PageWidget *makeIcmpPage(PageHost &host) {
    return new CounterPage(host, Pages::IcmpPage::Fields, 13, HelpContext::Icmp, &Pages::IcmpPage::update);
}

PageWidget *makeTcpPage(PageHost &host) {
    return makeTcpTabs(host);
}

PageWidget *makeUdpPage(PageHost &host) {
    return new UdpPage(host);
}

PageWidget *makeSnmpPage(PageHost &host) {
    return new CounterPage(host, Pages::SnmpPage::Fields, 14, HelpContext::Snmp, &Pages::SnmpPage::update);
}

PageWidget *makeDebugPage(PageHost &host) {
    return new DebugPage(host);
}

} // namespace Ui

#include "statspages.moc"
