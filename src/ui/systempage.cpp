/*
 * Builds the general system page and runs its reads and writes. A full update reads the system
 * values into a copy of the interface record, stores the copy in the host, settles the router
 * profile, shows any messages and last fills the labels. The three Set buttons share one coroutine
 * that picks its field by number, and a timer handler refreshes the uptime alone. Each coroutine
 * tests after a wait that the page still exists before it uses a member.
 */
#include "systempage.h"

#include <QApplication>
#include <QClipboard>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/view.h"
#include "pages/profile.h"
#include "pages/systempage.h"
#include "snmp/client.h"
#include "snmp/counters.h"
#include "ui/dialogs.h"
#include "ui/elidedlabel.h"
#include "ui/named.h"

namespace Ui {

namespace {

QLabel *caption(const char *text, QWidget *buddy) {
    auto *label = new QLabel(QString::fromLatin1(text));
    label->setBuddy(buddy);
    return label;
}

/// A field's control, showing its first text.
template <typename T> T *control(const Pages::Field &field) {
    // The field supplies both the first text and the object name, by which the control can be
    // found later.
    return named(new T(QString::fromLatin1(field.initial)), field.name);
}
} // namespace

namespace Fields = Pages::SystemPage;

SystemPage::SystemPage(PageHost &host, QWidget *parent)
    : PageWidget(parent)
    , IPaddress_Edit(named(new QLineEdit, "IPaddress_Edit"))
    , community_edit(named(new QLineEdit, "community_edit"))
    , GenSysInfoDeafults_But(
          named(new QPushButton(QStringLiteral("Reset defaults")), "GenSysInfoDeafults_But"))
    , firmware_ver_label(control<ElidedLabel>(Fields::FirmwareLabel))
    , uptime_label(control<QLabel>(Fields::UptimeLabel))
    , RouterDesc_Label(control<QLabel>(Fields::DescriptionLabel))
    , Profile_Label(control<QLabel>(Fields::ProfileLabel))
    , CopyToClipBd_Butn(named(new QPushButton(QStringLiteral("&Copy to clipboard")), "CopyToClipBd_Butn"))
    , Contact_Edit(control<QLineEdit>(Fields::ContactEdit))
    , SetContactBut(named(new QPushButton(QStringLiteral("Set value")), "SetContactBut"))
    , Domain_Edit(control<QLineEdit>(Fields::DomainEdit))
    , SetDomainBut(named(new QPushButton(QStringLiteral("Set value")), "SetDomainBut"))
    , Location_Edit(control<QLineEdit>(Fields::LocationEdit))
    , SetLocationBut(named(new QPushButton(QStringLiteral("Set value")), "SetLocationBut"))
    , m_host(host) {
    setObjectName(QStringLiteral("GenSysInfo"));
    setProperty("helpContext", HelpContext::System);
    // Masks the display only; text() still returns what was typed.
    community_edit->setEchoMode(QLineEdit::Password);
    GenSysInfoDeafults_But->setToolTip(QStringLiteral("Resets to 192.168.0.1 and qorvent"));
    // The buttons of the page must not take Enter from the window's default button.
    for (auto *button :
         {GenSysInfoDeafults_But, CopyToClipBd_Butn, SetContactBut, SetDomainBut, SetLocationBut})
        button->setAutoDefault(false);

    auto *communication = named(new QGroupBox(QStringLiteral(" Communication settings ")), "GroupBox1");
    auto *commLayout = new QGridLayout(communication);
    commLayout->addWidget(caption("Router IP address", IPaddress_Edit), 0, 0);
    commLayout->addWidget(caption("Router SNMP community name", community_edit), 0, 1);
    commLayout->addWidget(IPaddress_Edit, 1, 0);
    commLayout->addWidget(community_edit, 1, 1);
    commLayout->addWidget(GenSysInfoDeafults_But, 1, 2);

    auto *info = named(new QFrame, "FirmUpPanel");
    // A plain box in the text colour reads on every side in any theme; a sunken panel's light
    // edges vanish on a light window and its dark ones on a dark window.
    info->setFrameStyle(QFrame::Box | QFrame::Plain);
    info->setProperty("helpContext", HelpContext::RouterInfo);
    auto *infoLayout = new QFormLayout(info);
    uptime_label->setStyleSheet(QStringLiteral("font-weight: bold"));
    // The second member is a reference, so the field descriptions are not copied. The order
    // matters: captionNames below is matched to this array by index.
    const std::pair<QLabel *, const Pages::Field &> values[] = {
        {firmware_ver_label, Fields::FirmwareLabel},
        {uptime_label, Fields::UptimeLabel},
        {RouterDesc_Label, Fields::DescriptionLabel},
        {Profile_Label, Fields::ProfileLabel},
    };
    for (const auto &[label, field] : values) {
        label->setProperty("helpContext", field.helpContext);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->setTextFormat(Qt::PlainText);
    }
    RouterDesc_Label->setWordWrap(true);
    // The cast holds because the initialiser list creates this label as an ElidedLabel.
    static_cast<ElidedLabel *>(firmware_ver_label)
        ->setSample(QStringLiteral("V1.00B01T01.EU.20030701 build 0000"));
    const char *const captionNames[] = {"RouterFirm_Label", "RouterUp_label", "Descr_Label",
                                        "ProfileCaption_Label"};
    // The bound must equal the length of both arrays; a fifth label needs an entry in each and a
    // higher bound.
    for (int i = 0; i < 4; ++i) {
        const auto &[label, field] = values[i];
        infoLayout->addRow(named(new QLabel(QString::fromLatin1(field.caption)), captionNames[i]), label);
    }

    auto *writable = new QGridLayout;
    int row = 0;
    for (const auto &[field, edit, button] :
         {std::tuple{&Fields::ContactEdit, Contact_Edit, SetContactBut},
          std::tuple{&Fields::DomainEdit, Domain_Edit, SetDomainBut},
          std::tuple{&Fields::LocationEdit, Location_Edit, SetLocationBut}}) {
        // The row number rises twice for each field: the contact caption is on row 0, its edit and
        // button on row 1, and the domain caption follows on row 2.
        writable->addWidget(caption(field->caption, edit), row++, 0);
        writable->addWidget(edit, row, 0);
        writable->addWidget(button, row++, 1);
    }

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(communication);
    layout->addWidget(info);
    auto *copyRow = new QHBoxLayout;
    copyRow->addStretch();
    copyRow->addWidget(CopyToClipBd_Butn);
    layout->addLayout(copyRow);
    layout->addLayout(writable);
    layout->addStretch();

    connect(GenSysInfoDeafults_But, &QPushButton::clicked, this, &SystemPage::GenSysInfoDeafults_ButClick);
    connect(CopyToClipBd_Butn, &QPushButton::clicked, this, &SystemPage::CopyToClipBd_ButnClick);
    // Each handler captures its own copy of the number: 0 contact, 1 domain, 2 location.
    // setSystemValue uses it as an index into its arrays, so the order of the buttons here and the
    // order there must stay the same.
    int setRow = 0;
    for (QPushButton *set : {SetContactBut, SetDomainBut, SetLocationBut}) {
        connect(set, &QPushButton::clicked, this, [this, setRow] {
            Tasks::StartDetached(setSystemValue(setRow), ShowFailure(this, m_host.dialogs()));
        });
        ++setRow;
    }
}

SystemPage::~SystemPage() = default;

QCoro::Task<> SystemPage::update(Caller) {
    co_await GenSysInfoClick();
}

// The steps depend on their order: the interface record is stored first, then the profile is
// settled, then the messages are shown one at a time, and the labels are filled only after the
// last one is closed.
QCoro::Task<> SystemPage::GenSysInfoClick() {
    const App::Guard alive(this);
    App::Busy busy(m_host, this, HelpContext::System);
    // The read fills a copy in this frame: the window's own may be gone by the time it ends.
    Pages::RouterInterfaces interfaces = m_host.routerInterfaces();
    const auto result =
        co_await Pages::SystemPage::update(m_host.client(), m_host.community(), m_host.host(), interfaces);
    if (!alive)
        co_return;
    // Must come before chooseProfile, which works on the host's record; storing the copy later
    // would overwrite the profile just chosen.
    m_host.routerInterfaces() = interfaces;
    // With a decisive read failed, the profile and its label are left as they are, but the
    // messages and the result are still shown.
    if (!result.decisiveReadFailed)
        co_await chooseProfile();
    if (!alive)
        co_return;
    // The notices of interfaces not found come one after the other, LAN, PPP, WAN.
    for (const QString &message : result.messages) {
        co_await m_host.dialogs().information(message);
        if (!alive)
            co_return;
    }
    co_await applyPageResult(m_host, this, result);
}

// The profile is remembered together with the address it was chosen for. A second update for the
// same address only sets the label again; a different address causes a new choice.
QCoro::Task<> SystemPage::chooseProfile() {
    const App::Guard alive(this);
    // Copied before the wait, so ProfileHost records the address that was actually asked even if
    // the host's address changes meanwhile.
    const QString host = m_host.host();
    if (m_host.routerInterfaces().ProfileHost != host) {
        const auto profile = co_await Pages::ChooseProfile(m_host.client(), m_host.community(), host,
                                                           m_host.settings().advanced.RouterProfile);
        if (!alive)
            co_return;
        m_host.routerInterfaces().Profile = profile;
        m_host.routerInterfaces().ProfileHost = host;
    }
    const auto profile = m_host.routerInterfaces().Profile;
    Profile_Label->setText(Pages::ProfileText(profile));
    Profile_Label->setToolTip(Pages::ProfileHint(profile));
}

// `row` must be 0, 1 or 2, as it indexes both arrays without a check. The flag m_setting is shared
// by the three buttons, whichever field is being set.
QCoro::Task<> SystemPage::setSystemValue(int row) {
    const App::Guard alive(this);
    App::Running running(this, m_setting);
    if (!running.entered())
        co_return;
    static constexpr Pages::SystemPage::Field fields[] = {Pages::SystemPage::Field::Contact,
                                                          Pages::SystemPage::Field::Domain,
                                                          Pages::SystemPage::Field::Location};
    QLineEdit *edits[] = {Contact_Edit, Domain_Edit, Location_Edit};
    App::Busy busy(m_host, this, 0, false);
    const auto result =
        co_await Pages::SystemPage::setValue(m_host.client(), m_host.community(), m_host.host(), fields[row],
                                             edits[row]->text(), m_host.passwordMask());
    if (!alive)
        co_return;
    // The result carries a text only when the edit is to be changed; otherwise what the user typed
    // stays.
    if (result.edit)
        edits[row]->setText(*result.edit);
    m_host.setStatusText(result.status);
    if (result.beep)
        m_host.beep();
}

void SystemPage::CopyToClipBd_ButnClick() {
    QApplication::clipboard()->setText(firmware_ver_label->text() + QLatin1Char('\r') +
                                       RouterDesc_Label->text());
}

// Takes both values from the advanced settings as they are at the time of the click and changes
// just the two edits.
void SystemPage::GenSysInfoDeafults_ButClick() {
    IPaddress_Edit->setText(m_host.settings().advanced.DefaultRouterAddress);
    community_edit->setText(m_host.settings().advanced.DefaultCommunity);
}

// Refreshes only the uptime label, and only while this page is on view. Unlike a full update it
// creates no App::Busy.
QCoro::Task<> SystemPage::Uptime_TimerTimer() {
    const App::Guard alive(this);
    App::Running running(this, m_uptimeReading);
    if (!running.entered() || !m_host.isActivePage(this))
        co_return;
    const auto uptime =
        co_await m_host.client().SnmpGet(Snmp::Mib::sysUpTime, m_host.community(), m_host.host());
    if (!alive)
        co_return;
    if (!uptime.ok) {
        m_host.setStatusText(App::ErrorText);
        // A failed read also ends the uptime display, so that a silent router does not bring the
        // error and the beep again at every tick.
        m_host.options().stopUptimeDisplay();
        m_host.beep();
        co_return;
    }
    // Reported before the value is looked at: a reply counts as an answer even when its value
    // cannot be used.
    m_host.routerAnswered();
    // A value that is not a counter leaves the old text in place. SNMP counts sysUpTime in
    // hundredths of a second, so 8640000 ticks are one day.
    if (const auto ticks = Snmp::CounterValue(uptime.value))
        uptime_label->setText(Snmp::FormatUptime(static_cast<std::int64_t>(*ticks)));
}

} // namespace Ui
