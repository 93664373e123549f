#include "systempage.h"

#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/elidedlabel.h"

namespace Ui {

namespace {
template<typename T>
T *named(T *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QLabel *caption(const char *text, QWidget *buddy)
{
    auto *label = new QLabel(QString::fromLatin1(text));
    label->setBuddy(buddy);
    return label;
}
} // namespace

SystemPage::SystemPage(QWidget *parent)
    : QWidget(parent)
    , IPaddress_Edit(named(new QLineEdit, "IPaddress_Edit"))
    , community_edit(named(new QLineEdit, "community_edit"))
    , GenSysInfoDeafults_But(named(new QPushButton(QStringLiteral("Reset defaults")), "GenSysInfoDeafults_But"))
    , firmware_ver_label(named(new ElidedLabel(QStringLiteral("-----")), "firmware_ver_label"))
    , uptime_label(named(new QLabel(QStringLiteral("----")), "uptime_label"))
    , RouterDesc_Label(named(new QLabel(QStringLiteral("-----")), "RouterDesc_Label"))
    , CopyToClipBd_Butn(named(new QPushButton(QStringLiteral("&Copy to clipboard")), "CopyToClipBd_Butn"))
    , Contact_Edit(named(new QLineEdit(QStringLiteral("-----")), "Contact_Edit"))
    , SetContactBut(named(new QPushButton(QStringLiteral("Set value")), "SetContactBut"))
    , Domain_Edit(named(new QLineEdit(QStringLiteral("-----")), "Domain_Edit"))
    , SetDomainBut(named(new QPushButton(QStringLiteral("Set value")), "SetDomainBut"))
    , Location_Edit(named(new QLineEdit(QStringLiteral("-----")), "Location_Edit"))
    , SetLocationBut(named(new QPushButton(QStringLiteral("Set value")), "SetLocationBut"))
{
    setObjectName(QStringLiteral("GenSysInfo"));
    setProperty("helpContext", 110);
    community_edit->setEchoMode(QLineEdit::Password);
    GenSysInfoDeafults_But->setToolTip(QStringLiteral("Resets to 192.168.0.1 and qorvent"));
    // The buttons of the page must not take Enter from the window's default button.
    for (auto *button : {GenSysInfoDeafults_But, CopyToClipBd_Butn, SetContactBut, SetDomainBut, SetLocationBut})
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
    info->setProperty("helpContext", 100);
    auto *infoLayout = new QFormLayout(info);
    uptime_label->setStyleSheet(QStringLiteral("font-weight: bold"));
    for (auto *label : {firmware_ver_label, uptime_label, RouterDesc_Label}) {
        label->setProperty("helpContext", 100);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->setTextFormat(Qt::PlainText);
    }
    RouterDesc_Label->setWordWrap(true);
    static_cast<ElidedLabel *>(firmware_ver_label)->setSample(QStringLiteral("V1.00B01T01.EU.20030701 build 0000"));
    infoLayout->addRow(named(new QLabel(QStringLiteral("Firmware:")), "RouterFirm_Label"), firmware_ver_label);
    infoLayout->addRow(named(new QLabel(QStringLiteral("Router uptime: ")), "RouterUp_label"), uptime_label);
    infoLayout->addRow(named(new QLabel(QStringLiteral("Description: ")), "Descr_Label"), RouterDesc_Label);

    auto *writable = new QGridLayout;
    int row = 0;
    for (const auto &[text, edit, button] :
         {std::tuple{"Router contact name", Contact_Edit, SetContactBut},
          std::tuple{"Router fully qualified domain name", Domain_Edit, SetDomainBut},
          std::tuple{"Router location", Location_Edit, SetLocationBut}}) {
        writable->addWidget(caption(text, edit), row++, 0);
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
}

} // namespace Ui
