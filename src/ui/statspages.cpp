#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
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
#include "ui/pagehost.h"
#include "ui/panebuttons.h"
#include "ui/scrollmemo.h"

namespace Ui {

namespace {

template <typename T> T *named(T *widget, const QString &name) {
    widget->setObjectName(name);
    return widget;
}

template <typename T> T *named(T *widget, const char *name) {
    return named(widget, QString::fromLatin1(name));
}

void setBold(QWidget *widget) {
    QFont font = widget->font();
    font.setBold(true);
    widget->setFont(font);
}

/// A value label and its caption; the caption's buddy is the value, so one finds the other.
QLabel *addValue(QGridLayout *grid, int row, int column, const char *name, const char *caption,
                 const QString &initial, bool bold, const char *hint = nullptr) {
    auto *value = named(new QLabel(initial), name);
    value->setTextFormat(Qt::PlainText);
    value->setMinimumWidth(70);
    auto *label = new QLabel(QString::fromLatin1(caption));
    label->setBuddy(value);
    if (hint)
        label->setToolTip(QString::fromLatin1(hint));
    if (bold)
        setBold(value);
    grid->addWidget(label, row, column * 2);
    grid->addWidget(value, row, column * 2 + 1);
    return value;
}

struct Field {
    const char *name;
    const char *caption;
};

/// Value labels in columns of `perColumn`, in table order.
QGridLayout *statisticsGrid(std::span<const Field> fields, int perColumn, const QString &initial) {
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    int index = 0;
    for (const auto &field : fields) {
        addValue(grid, index % perColumn, index / perColumn, field.name, field.caption, initial, true);
        ++index;
    }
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
void apply(PageHost &host, QWidget *page, const Pages::PageResult &result) {
    applyPageResult(host, page, result);
    for (const auto &pane : result.panes) {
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
    bool m_updating = false;
};

struct InterfaceField {
    const char *field;
    const char *caption;
    const char *hint;
    bool bold;
    int row;
    int column;
};

// First line: status, last change, MTU; second: bytes in, in errors, unknown protocols; third: bytes
// out, out errors, output queue.
const InterfaceField InterfaceFields[] = {
    {"Status", "Status: ", "Operational status", false, 0, 0},
    {"Last", "Last change:", "Time since last status change", false, 0, 1},
    {"Mtu", "MTU size: ", "Largest datagram which can be sent/received", false, 0, 2},
    {"BytesIn", "IN:", "Total bytes received including framing characters", false, 1, 0},
    {"BytesOut", "OUT:", "Total bytes transmitted including framing characters", false, 2, 0},
    {"InErrs", "InErrors:", "Packets which contained errors preventing delivery", true, 1, 1},
    {"OutErrs", "OutErrors:", "Packets which contained errors preventing delivery", true, 2, 1},
    {"InU", "InUnknownProtos: ", "Packets discarded due to unknown/unsupported protocol", false, 1, 2},
    {"OutQLen", "OutQLen:", "Current length of the output packet queue", false, 2, 2},
};

InterfacesPage::InterfacesPage(PageHost &host)
    : m_host(host) {
    auto *layout = new QVBoxLayout(this);
    const struct {
        const char *box;
        const char *title;
        const char *prefix;
    } groups[] = {
        {"EthLAN_GBox", " Ethernet LAN interface ", "LAN"},
        {"PPPLink_GBox", " PPP channel interface ", "PPP"},
        {"EthWAN_GBox", " Ethernet WAN interface ", "WAN"},
    };
    for (const auto &group : groups) {
        auto *box = named(new QGroupBox(QString::fromLatin1(group.title)), group.box);
        auto *grid = new QGridLayout(box);
        grid->setHorizontalSpacing(12);
        for (const auto &f : InterfaceFields) {
            const QByteArray name = QByteArray(group.prefix) + f.field + "_Label";
            QLabel *value = addValue(grid, f.row, f.column, name.constData(), f.caption,
                                     QStringLiteral("----"), false, f.hint);
            if (f.bold) {
                setBold(value);
                setBold(qobject_cast<QLabel *>(grid->itemAtPosition(f.row, f.column * 2)->widget()));
            }
            if (QByteArrayView(f.field) == "Last")
                value->setToolTip(QStringLiteral("Days:Hours:Mins:Secs"));
        }
        grid->setColumnStretch(6, 1);
        layout->addWidget(box);
    }
    layout->addStretch();
    connect(&m_host.options().Interfaces_Timer, &QTimer::timeout, this,
            [this] { Tasks::StartDetached(Interfaces_TimerTimer(), ShowFailure(this, m_host.dialogs())); });
}

QCoro::Task<> InterfacesPage::InterfacesClick() {
    const App::Guard alive(this);
    App::Running running(this, m_updating);
    if (!running.entered())
        co_return;
    App::Busy busy(m_host, this, Pages::InterfacesPage::HelpContext);
    const auto result =
        co_await Pages::InterfacesPage::update(m_host.client(), m_host.community(), m_host.host(),
                                               m_host.routerInterfaces(), m_host.settings().quota.units);
    if (!alive)
        co_return;
    apply(m_host, this, result);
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
    CounterPage(PageHost &host, std::span<const Field> fields, int perColumn, int helpContext, Update update)
        : m_host(host)
        , m_helpContext(helpContext)
        , m_update(update) {
        auto *layout = new QVBoxLayout(this);
        layout->addLayout(statisticsGrid(fields, perColumn, QStringLiteral("----")));
    }
    QCoro::Task<> update(Caller) override;

private:
    PageHost &m_host;
    int m_helpContext;
    Update m_update;
    bool m_updating = false;
};

QCoro::Task<> CounterPage::update(Caller) {
    const App::Guard alive(this);
    App::Running running(this, m_updating);
    if (!running.entered())
        co_return;
    App::Busy busy(m_host, this, m_helpContext);
    const auto result = co_await m_update(m_host.client(), m_host.community(), m_host.host());
    if (!alive)
        co_return;
    apply(m_host, this, result);
}

const Field IcmpFields[] = {
    {"InMsgs_Label", "InMsgs:"},
    {"InErrors_Label2", "InErrors:"},
    {"InDestUnreachs_Label", "InDestUnreachs:"},
    {"InTimeExcds_Label", "InTimeExcds:"},
    {"InParmProbs_Label", "InParmProbs:"},
    {"InSrcQuenchs_Label", "InSrcQuenchs:"},
    {"InRedirects_Label", "InRedirects:"},
    {"InEchos_Label", "InEchos:"},
    {"InEchoReps_Label", "InEchoReps:"},
    {"InTimestamps_Label", "InTimestamps:"},
    {"InTimestampReps_Label", "InTimestampReps:"},
    {"InAddrMasks_Label", "InAddrMasks:"},
    {"InAddrMaskReps_Label", "InAddrMaskReps:"},
    {"OutMsgs_Label", "OutMsgs:"},
    {"OutErrors_Label", "OutErrors:"},
    {"OutDestUnreachs_Label", "OutDestUnreachs:"},
    {"OutTimeExcds_Label", "OutTimeExcds:"},
    {"OutParmProbs_Label", "OutParmProbs:"},
    {"OutSrcQuenchs_Label", "OutSrcQuenchs:"},
    {"OutRedirects_Label", "OutRedirects:"},
    {"OutEchos_Label", "OutEchos:"},
    {"OutEchoReps_Label", "OutEchoReps:"},
    {"OutTimestamps_Label", "OutTimestamps:"},
    {"OutTimestampReps_Label", "OutTimestampReps:"},
    {"OutAddrMasks_Label", "OutAddrMasks:"},
    {"OutAddrMaskReps_Label", "OutAddrMaskReps:"},
};

const Field SnmpFields[] = {
    {"InPkts_Label", "InPkts:"},
    {"OutPkts_Label", "OutPkts:"},
    {"InBadVer_Label", "InBadVersions:"},
    {"InBadComNam_Label", "InBadCommunityNames:"},
    {"InBadComUses_Label", "InBadCommunityUses:"},
    {"InASNParseErrs_Label", "InASNParseErrs:"},
    {"InTooBigs_Label", "InTooBigs:"},
    {"InNoSuchNames_Label", "InNoSuchNames:"},
    {"InBadVals_Label", "InBadValues:"},
    {"InReadOnlys_Label", "InReadOnlys:"},
    {"InGenErrs_Label", "InGenErrs:"},
    {"InTotReqVars_Label", "InTotalReqVars:"},
    {"InTotSetVars_Label", "InTotalSetVars:"},
    {"InGetReqs_Label", "InGetRequests:"},
    {"InGetNexts_Label", "InGetNexts:"},
    {"InSetReqs_Label", "InSetRequests:"},
    {"InGetResp_Label", "InGetResponses:"},
    {"InTraps_Label", "InTraps:"},
    {"OutTooBigs_Label", "OutTooBigs:"},
    {"OutNoSuchNam_Label", "OutNoSuchNames:"},
    {"OutBadVal_Label", "OutBadValues:"},
    {"OutGenErrs_Label", "OutGenErrs:"},
    {"OutGetReqs_Label", "OutGetRequests:"},
    {"OutGetNexts_Label", "OutGetNexts:"},
    {"OutSetReqs_Label", "OutSetRequests:"},
    {"OutGetResp_Label", "OutGetResponses:"},
    {"OutTraps_Label", "OutTraps:"},
    {"EnableAuth_Label", "EnableAuthenTraps:"},
};

// ---------------------------------------------------------------------------------------------

const Field IpFields[] = {
    {"Forwarding_Label", "Forwarding:"},
    {"DefaultTTL_Label", "DefaultTTL:"},
    {"InReceives_Label", "InReceives:"},
    {"InHdrErrors_Label", "InHdrErrors:"},
    {"InAddrErrors_Label", "InAddrErrors:"},
    {"ForwDatagrams_Label", "ForwDatagrams:"},
    {"InUnknownProtos_Label", "InUnknownProtos:"},
    {"InDiscards_Label", "InDiscards:"},
    {"InDelivers_Label", "InDelivers:"},
    {"OutRequests_Label", "OutRequests:"},
    {"OutDiscards_Label", "OutDiscards:"},
    {"OutNoRoutes_Label", "OutNoRoutes:"},
    {"ReasmTimeout_Label", "ReasmTimeout:"},
    {"ReasmReqds_Label", "ReasmReqds:"},
    {"ReasmOKs_Label", "ReasmOKs:"},
    {"ReasmFails_Label", "ReasmFails:"},
    {"FragOKs_Label", "FragOKs:"},
    {"FragFails_Label", "FragFails:"},
    {"FragCreates_Label", "FragCreates:"},
    {"RoutingDiscards_Label", "RoutingDiscards:"},
};

/// A page whose update reads statistics and tables, with an inner page control of sheets whose help
/// contexts follow the sheet shown: the IP and TCP pages.
class TabbedTablePage final : public PageWidget {
    Q_OBJECT

public:
    using Update = QCoro::Task<Pages::PageResult> (*)(Snmp::Client &, QByteArray, QString, bool);
    using TabContext = std::optional<int> (*)(int);
    TabbedTablePage(PageHost &host, QTabWidget *tabs, Update update, TabContext tabContext)
        : m_host(host)
        , m_tabs(tabs)
        , m_update(update)
        , m_tabContext(tabContext) {
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(m_tabs);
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

QCoro::Task<> TabbedTablePage::update(Caller caller) {
    const App::Guard alive(this);
    App::Running running(this, m_updating);
    if (!running.entered())
        co_return;
    // Opening the page shows the first sheet; the Update button keeps the sheet and its help topic.
    const bool fromUpdateButton = caller == Caller::UpdateButton;
    const int firstContext = m_tabContext(0).value_or(0);
    App::Busy busy(m_host, this, fromUpdateButton ? 0 : firstContext);
    if (!fromUpdateButton)
        m_tabs->setCurrentIndex(0);
    const auto result =
        co_await m_update(m_host.client(), m_host.community(), m_host.host(), fromUpdateButton);
    if (!alive)
        co_return;
    if (result.innerTab)
        m_tabs->setCurrentIndex(*result.innerTab);
    apply(m_host, this, result);
}

PageWidget *makeIpTabs(PageHost &host) {
    auto *tabs = named(new QTabWidget, "IP_PageControl");
    auto *statistics = named(new QWidget, "StatisticsTab");
    auto *layout = new QVBoxLayout(statistics);
    layout->addLayout(statisticsGrid(IpFields, 10, QStringLiteral("----")));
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

const Field TcpFields[] = {
    {"RtoAlg_Label", "RtoAlgorithm:"},
    {"RtoMin_Label", "RtoMin:"},
    {"RtoMax_Label", "RtoMax:"},
    {"MaxConn_Label", "MaxConn:"},
    {"ActiveOpens_Label", "ActiveOpens:"},
    {"PassiveOpens_Label", "PassiveOpens:"},
    {"AttemptFails_Label", "AttemptFails:"},
    {"EstabResets_Label", "EstabResets:"},
    {"CurrEstab_Label", "CurrEstab:"},
    {"InSegs_Label", "InSegs:"},
    {"OutSegs_Label", "OutSegs:"},
    {"ReTransSegs_Label", "ReTransSegs:"},
    {"InErrs_Label", "InErrs:"},
    {"OutRsts_Label", "OutErrs:"},
};

PageWidget *makeTcpTabs(PageHost &host) {
    auto *tabs = named(new QTabWidget, "TCP_PageControl");
    auto *statistics = named(new QWidget, "Statistics_Sheet");
    auto *layout = new QVBoxLayout(statistics);
    layout->addLayout(statisticsGrid(TcpFields, 7, QStringLiteral("-----")));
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

const Field UdpFields[] = {
    {"InDatagrams_Label", "InDatagrams:"},
    {"OutDatagrams_Label", "OutDatagrams:"},
    {"NoPorts_Label", "NoPorts:"},
    {"InErrors_Label", "InErrors:"},
};

UdpPage::UdpPage(PageHost &host)
    : m_host(host) {
    auto *layout = new QVBoxLayout(this);
    auto *stats = named(new QGroupBox(QStringLiteral(" Statistics ")), "UDPStats_GBox");
    auto *statsLayout = new QVBoxLayout(stats);
    statsLayout->addLayout(statisticsGrid(UdpFields, 2, QStringLiteral("----")));
    layout->addWidget(stats);
    auto *listeners = named(new QGroupBox(QStringLiteral(" Listener table ")), "GroupBox2");
    tableWithButtons(host, "UDPTable_Memo", "UDPTableCopy_But", "UDPTableSave_But", "UDPTablePrint_But",
                     listeners);
    listeners->findChild<QPlainTextEdit *>()->setMinimumSize(560, 260);
    layout->addWidget(listeners);
}

QCoro::Task<> UdpPage::update(Caller) {
    const App::Guard alive(this);
    App::Running running(this, m_updating);
    if (!running.entered())
        co_return;
    App::Busy busy(m_host, this, Pages::UdpPage::HelpContext);
    const auto result = co_await Pages::UdpPage::update(m_host.client(), m_host.community(), m_host.host());
    if (!alive)
        co_return;
    apply(m_host, this, result);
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
    m_host.stampHelpContext(Pages::DebugPage::HelpContext);
    m_host.focusPageControl();
    co_return;
}

QCoro::Task<> DebugPage::dump(Pages::DebugPage::Dump which) {
    const App::Guard alive(this);
    App::Running running(this, m_dumping);
    if (!running.entered())
        co_return;
    App::Busy busy(m_host, this, 0, false);
    const bool logHasLines = !DebugLog_Memo->document()->isEmpty();
    const auto result = co_await Pages::DebugPage::dump(m_host.client(), m_host.community(), m_host.host(),
                                                        which, logHasLines);
    if (!alive)
        co_return;
    applyPageResult(m_host, this, result);
    ScrollMemo(DebugLog_Memo, 0);
}

} // namespace

PageWidget *makeInterfacesPage(PageHost &host) {
    return new InterfacesPage(host);
}

PageWidget *makeIpPage(PageHost &host) {
    return makeIpTabs(host);
}

PageWidget *makeIcmpPage(PageHost &host) {
    return new CounterPage(host, IcmpFields, 13, Pages::IcmpPage::HelpContext, &Pages::IcmpPage::update);
}

PageWidget *makeTcpPage(PageHost &host) {
    return makeTcpTabs(host);
}

PageWidget *makeUdpPage(PageHost &host) {
    return new UdpPage(host);
}

PageWidget *makeSnmpPage(PageHost &host) {
    return new CounterPage(host, SnmpFields, 14, Pages::SnmpPage::HelpContext, &Pages::SnmpPage::update);
}

PageWidget *makeDebugPage(PageHost &host) {
    return new DebugPage(host);
}

} // namespace Ui

#include "statspages.moc"
