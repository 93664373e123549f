/*
 * Builds the Misc tab and runs its two exchanges with the router: the refresh that fills the
 * address and password boxes, and the change of the router's address. The constructor makes and
 * lays out the widgets and connects the folder chooser, the directory tip and the address button.
 * Router, dialogs and status bar are reached through the PageHost, held by reference, so the host
 * must outlive the page. The page can go away, or be asked again, while a coroutine waits, so each
 * one starts with an alive guard and a running flag and checks the guard after a router call
 * before it touches a widget.
 */
#include "miscpage.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "app/localaddress.h"
#include "pages/miscpage.h"
#include "settings/eventlogdirectory.h"
#include "snmp/client.h"
#include "ui/dialogs.h"
#include "ui/named.h"

namespace Ui {

namespace {

QLineEdit *edit(const Pages::Field &field, bool readOnly) {
    auto *box = named(new QLineEdit, field.name);
    box->setReadOnly(readOnly);
    return box;
}

QPushButton *button(const char *text, const char *name) {
    auto *b = named(new QPushButton(QLatin1String(text)), name);
    // Keeps the button from becoming the default one that Enter presses in a dialog.
    b->setAutoDefault(false);
    return b;
}

/// The caption of a field's edit, whose buddy the edit is.
QLabel *caption(const Pages::Field &field, QWidget *buddy) {
    auto *label = new QLabel(QLatin1String(field.caption));
    // A mnemonic in the caption then moves the focus to the edit.
    label->setBuddy(buddy);
    return label;
}

} // namespace

namespace Fields = Pages::MiscPage;

// The widgets start without a parent. The layouts of the group boxes adopt them, and the page's
// own layout adopts the boxes, so Qt deletes them all with the page.
MiscPage::MiscPage(PageHost &host, QWidget *parent)
    : PageWidget(parent)
    , PCIP_Edit(edit(Fields::ComputerAddress, true))
    , CurrentIP_Edit(edit(Fields::RouterAddress, true))
    , NewIP_Edit(edit(Fields::NewAddress, false))
    , ChangeIP_But(button("Set value", "ChangeIP_But"))
    , CurPwd_Edit(edit(Fields::CurrentPassword, true))
    , NewPwd_Edit(edit(Fields::NewPassword, false))
    , SetPwd_But(button("Set value", "SetPwd_But"))
    , DirectoryEdit(edit(Fields::Directory, false))
    , TelnetEventLog_But(button("&Transfer event log", "TelnetEventLog_But"))
    , Status_Memo(named(new QPlainTextEdit, "Status_Memo"))
    , m_host(host) {
    CurPwd_Edit->setEchoMode(QLineEdit::Password);
    NewPwd_Edit->setEchoMode(QLineEdit::Password);
    // A placeholder is not part of text(), so the box still counts as empty in MiscClick and the
    // lookup is tried.
    PCIP_Edit->setPlaceholderText(App::NoComputerAddressText);
    Status_Memo->setReadOnly(true);
    Status_Memo->setLineWrapMode(QPlainTextEdit::NoWrap);

    auto *computer = named(new QGroupBox(QStringLiteral(" Computer IP address ")), "PCIP_GroupBox");
    auto *computerLayout = new QVBoxLayout(computer);
    computerLayout->addWidget(caption(Fields::ComputerAddress, PCIP_Edit));
    computerLayout->addWidget(PCIP_Edit);
    computerLayout->addStretch();

    auto *router = named(new QGroupBox(QStringLiteral(" Change router IP address ")), "ChangeIP_GroupBox");
    auto *routerLayout = new QGridLayout(router);
    routerLayout->addWidget(caption(Fields::RouterAddress, CurrentIP_Edit), 0, 0);
    routerLayout->addWidget(caption(Fields::NewAddress, NewIP_Edit), 0, 1);
    routerLayout->addWidget(CurrentIP_Edit, 1, 0);
    routerLayout->addWidget(NewIP_Edit, 1, 1);
    routerLayout->addWidget(ChangeIP_But, 1, 2);

    auto *password = named(
        new QGroupBox(QStringLiteral(" Change router telnet password/SNMP write access community name ")),
        "ChangePwd_GroupBox");
    auto *passwordLayout = new QGridLayout(password);
    passwordLayout->addWidget(caption(Fields::CurrentPassword, CurPwd_Edit), 0, 0);
    passwordLayout->addWidget(caption(Fields::NewPassword, NewPwd_Edit), 0, 1);
    passwordLayout->addWidget(CurPwd_Edit, 1, 0);
    passwordLayout->addWidget(NewPwd_Edit, 1, 1);
    passwordLayout->addWidget(SetPwd_But, 1, 2);

    auto *eventLog = named(new QGroupBox(QStringLiteral(" Event log ")), "EventLog_GroupBox");
    auto *eventLayout = new QGridLayout(eventLog);
    eventLayout->addWidget(named(caption(Fields::Directory, DirectoryEdit), "Dir_Label"), 0, 0);
    eventLayout->addWidget(DirectoryEdit, 1, 0);
    eventLayout->addWidget(TelnetEventLog_But, 1, 1);
    QAction *browse =
        DirectoryEdit->addAction(style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
    browse->setObjectName(QStringLiteral("DirectoryEdit_Browse"));
    browse->setToolTip(QStringLiteral("Choose a folder"));

    auto *status = named(new QGroupBox(QStringLiteral(" Password change/Event log transfer status ")),
                         "Status_GroupBox");
    (new QVBoxLayout(status))->addWidget(Status_Memo);

    auto *top = new QHBoxLayout;
    top->addWidget(computer);
    top->addWidget(router, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(password);
    layout->addWidget(eventLog);
    // The other rows have stretch 0, so the status pane takes the spare height.
    layout->addWidget(status, 1);

    // Connected before any text is set, so the default directory that MiscClick fills in also
    // reaches the tip.
    connect(DirectoryEdit, &QLineEdit::textChanged, this, &MiscPage::DirectoryEditChange);
    connect(browse, &QAction::triggered, this, &MiscPage::chooseDirectory);
    // A slot cannot await, so the coroutine is started detached, with ShowFailure as its failure
    // handler.
    connect(ChangeIP_But, &QPushButton::clicked, this,
            [this] { Tasks::StartDetached(ChangeIP_ButClick(), ShowFailure(this, m_host.dialogs())); });
}

MiscPage::~MiscPage() = default;

// The caller makes no difference here: each update does the same entry and refresh.
QCoro::Task<> MiscPage::update(Caller) {
    MiscEnter();
    co_await MiscClick();
}

void MiscPage::MiscEnter() {
    m_host.setUpdateEnabled(false);
    m_host.stampHelpContext(HelpContext::Misc);
}

QCoro::Task<> MiscPage::MiscClick() {
    const App::Guard alive(this);
    // A refresh asked for while another still waits ends at once and leaves the work to the first.
    App::Running running(this, m_refreshing);
    if (!running.entered())
        co_return;
    App::Busy busy(m_host, this, HelpContext::Misc);
    // Only an empty box gets the default, so a directory the user typed or chose survives later
    // refreshes.
    if (DirectoryEdit->text().isEmpty())
        DirectoryEdit->setText(Settings::DefaultEventLogDirectory());
    const auto lan =
        co_await m_host.client().SnmpGet(Fields::RouterAddress.oid, m_host.community(), m_host.host());
    if (!alive)
        co_return;
    // On failure the boxes keep their earlier contents, and neither the computer's address nor the
    // password is touched.
    if (!lan.ok) {
        busy.failed();
        co_return;
    }
    CurrentIP_Edit->setText(QString::fromLatin1(lan.value));
    // Looked up once per run; a run that found none tries again at the next showing.
    if (PCIP_Edit->text().isEmpty()) {
        // A second suspension, so the guard is checked again below. An empty result leaves the
        // placeholder showing.
        const QString address = co_await App::ComputerAddress(m_host.host(), ComputerAddressBound);
        if (!alive)
            co_return;
        PCIP_Edit->setText(address);
    }
    // The password shown is the community string the SNMP requests use; the router takes one value
    // for both.
    CurPwd_Edit->setText(QString::fromUtf8(m_host.community()));
    busy.ready();
}

QCoro::Task<> MiscPage::ChangeIP_ButClick() {
    const App::Guard alive(this);
    App::Running running(this, m_changing);
    if (!running.entered())
        co_return;
    // The text is checked before anything is sent. The running flag stays set while the error box
    // is awaited, so another click cannot open a second one.
    const QString problem = Pages::MiscPage::NewAddressProblem(NewIP_Edit->text());
    if (!problem.isEmpty()) {
        co_await m_host.dialogs().error(problem);
        co_return;
    }
    // Begins after the check, so a rejected address never puts the page into the busy state.
    App::Busy busy(m_host, this, 0, false);
    const auto result = co_await Pages::MiscPage::ChangeIP_ButClick(
        m_host.client(), m_host.community(), m_host.host(), NewIP_Edit->text(), m_host.passwordMask());
    if (!alive)
        co_return;
    // Without an address in the result, both the host's router address and the box stay as they
    // were.
    if (result.routerAddress) {
        m_host.setRouterAddress(*result.routerAddress);
        CurrentIP_Edit->setText(*result.routerAddress);
    }
    // A text that is present replaces what the user typed, even when it is empty.
    if (result.newAddressText)
        NewIP_Edit->setText(*result.newAddressText);
    m_host.setStatusText(result.status);
    if (result.beep)
        m_host.beep();
}

void MiscPage::DirectoryEditChange() {
    DirectoryEdit->setToolTip(DirectoryEdit->text());
}

void MiscPage::chooseDirectory() {
    // The title is the field's caption without its last character, so the caption must not be
    // empty.
    auto *dialog =
        new QFileDialog(this, QLatin1String(Fields::Directory.caption).chopped(1), DirectoryEdit->text());
    dialog->setObjectName(QStringLiteral("DirectoryEdit_Chooser"));
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString &path) {
        // Qt reports paths with forward slashes; on Windows C:/logs becomes C:\logs. Setting the
        // text also updates the tip through textChanged.
        if (!path.isEmpty())
            DirectoryEdit->setText(QDir::toNativeSeparators(path));
    });
    // Returns at once, so the choice arrives later in the lambda and the dialog must live on the
    // heap until it closes.
    dialog->open();
}

} // namespace Ui
