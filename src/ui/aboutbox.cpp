/*
 * Builds the dialog in code and turns plain labels into links. The constructor calls buildPanel,
 * which has buildHeading and buildLinkLabels create the member labels before it lays them out. The
 * icon, mail and website labels share one event filter, this dialog, which recolours the two text
 * links on hover and sends a mouse release to the matching click method. Those methods open
 * addresses from m_addresses, the dialog's own copy. The version text is a placeholder until the
 * box is shown or activated.
 */
#include "aboutbox.h"

#include <QDesktopServices>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "common/helpcontext.h"

namespace Ui {

namespace {

// Works on a copy of the label's palette and sets it back, so the other colour roles stay as they
// were. WindowText is the role a QLabel draws its text with.
void setTextColour(QLabel *label, const QColor &colour) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

} // namespace

AboutBox::AboutBox(const App::WebAddresses &addresses, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_addresses(addresses) {
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About Velmora Utility"));

    // The panel and its labels are created without a parent; adding them to a layout installed on
    // a widget makes that widget their owner.
    QFrame *panel = buildPanel();

    OKButton = new QPushButton(QStringLiteral("OK"));
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    OKButton->setProperty("helpContext", HelpContext::HelpMenu);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(panel);
    layout->addWidget(OKButton, 0, Qt::AlignHCenter);
    // The box takes the size its content asks for, so no line is cut whatever the fonts.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Comes after the button has joined the layout: before that it has no parent, and the focus
    // would not be recorded for this dialog.
    OKButton->setFocus();
}

QFrame *AboutBox::buildPanel() {
    auto *panel = new QFrame;
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(2);
    // A child widget normally lets its parent's background show through; without this the Window
    // colour set below would not be painted.
    panel->setAutoFillBackground(true);
    QPalette highlight = panel->palette();
    highlight.setColor(QPalette::Window, highlight.color(QPalette::Base));
    panel->setPalette(highlight);

    // Must run before the grid is filled: it assigns ProgramIcon, ProductName and Version_Label,
    // which hold no valid pointer until then. The same goes for buildLinkLabels and its two
    // labels.
    buildHeading();

    auto *credit1 = new QLabel(QStringLiteral("A monitor for D-Link DSL-500 and DSL-504 ADSL routers"));
    credit1->setObjectName(QStringLiteral("Comments"));
    credit1->setWordWrap(true);
    auto *credit2 = new QLabel(QStringLiteral("Written by the Velmora Utility developers"));
    credit2->setObjectName(QStringLiteral("Copyright"));
    auto *credit3 = new QLabel(QStringLiteral("Free to use; no warranty of any kind"));
    credit3->setObjectName(QStringLiteral("Credits"));

    QLabel *emailCaption = nullptr;
    QLabel *webCaption = nullptr;
    buildLinkLabels(emailCaption, webCaption);

    auto *grid = new QGridLayout(panel);
    // The icon spans rows 0 to 2 of column 0, with the name and version beside it in rows 0 and 1.
    // The credits therefore start at row 3 and span both columns.
    grid->addWidget(ProgramIcon, 0, 0, 3, 1, Qt::AlignTop | Qt::AlignLeft);
    grid->addWidget(ProductName, 0, 1);
    grid->addWidget(Version_Label, 1, 1);
    grid->addWidget(credit1, 3, 0, 1, 2);
    grid->addWidget(credit2, 4, 0, 1, 2);
    grid->addWidget(credit3, 5, 0, 1, 2);
    // A grid of its own, so the short captions do not take the width of the 162-pixel icon column.
    auto *links = new QGridLayout;
    links->addWidget(emailCaption, 0, 0);
    links->addWidget(Email_Label, 0, 1);
    links->addWidget(webCaption, 1, 0);
    links->addWidget(WebSite_Label, 1, 1);
    links->setColumnStretch(1, 1);
    grid->addLayout(links, 6, 0, 1, 2);
    return panel;
}

void AboutBox::buildHeading() {
    ProgramIcon = new QLabel;
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    ProgramIcon->setPixmap(QIcon(QStringLiteral(":/velmora.svg")).pixmap(162, 90));
    ProgramIcon->setFixedSize(162, 90);
    // QIcon may return a pixmap smaller than the size asked for; scaling makes it fill the fixed
    // label.
    ProgramIcon->setScaledContents(true);
    ProgramIcon->setToolTip(m_addresses.RouterMakerSiteAddress);
    ProgramIcon->setCursor(Qt::PointingHandCursor);
    // QLabel has no clicked signal, so eventFilter watches for the mouse release instead.
    ProgramIcon->installEventFilter(this);

    ProductName = new QLabel(QStringLiteral("Velmora Utility"));
    ProductName->setObjectName(QStringLiteral("ProductName"));
    QFont big = ProductName->font();
    big.setBold(true);
    // Relative to the default font: 10 points become 14.
    big.setPointSizeF(big.pointSizeF() * 1.4);
    ProductName->setFont(big);
    Version_Label = new QLabel(QStringLiteral("Version: x.x.x.x"));
    Version_Label->setObjectName(QStringLiteral("Version_Label"));
}

// The captions go back through the references because just the layout needs them; the address
// labels are kept as members for eventFilter to compare with.
void AboutBox::buildLinkLabels(QLabel *&emailCaption, QLabel *&webCaption) {
    emailCaption = new QLabel(QStringLiteral("Email:"));
    emailCaption->setObjectName(QStringLiteral("Label4"));
    Email_Label = new QLabel(m_addresses.ContactMailAddress);
    Email_Label->setObjectName(QStringLiteral("Email_Label"));
    QFont small = Email_Label->font();
    small.setPixelSize(13);
    Email_Label->setFont(small);
    webCaption = new QLabel(QStringLiteral("Website:"));
    webCaption->setObjectName(QStringLiteral("Label1"));
    WebSite_Label = new QLabel(m_addresses.WebSiteAddress);
    WebSite_Label->setObjectName(QStringLiteral("WebSite_Label"));
    QFont underlined = WebSite_Label->font();
    underlined.setUnderline(true);
    WebSite_Label->setFont(underlined);
    // Both links start in blue, the colour that eventFilter restores when the pointer leaves.
    for (QLabel *link : {Email_Label, WebSite_Label}) {
        setTextColour(link, Qt::blue);
        link->installEventFilter(this);
    }
}

// Show covers the first display and WindowActivate a later return to the box. Setting the text
// again does no harm, and the base class still handles the event.
bool AboutBox::event(QEvent *event) {
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::Show)
        FormActivate();
    return QDialog::event(event);
}

void AboutBox::FormActivate() {
    Version_Label->setText(App::AboutVersionLabel());
}

bool AboutBox::eventFilter(QObject *watched, QEvent *event) {
    auto *label = qobject_cast<QLabel *>(watched);
    // The icon is left out: its cursor is set once in buildHeading and it has no text to recolour.
    // A watched object that is not a QLabel gives null, hence the check.
    const bool link = label && (label == Email_Label || label == WebSite_Label);
    switch (event->type()) {
    case QEvent::Enter:
        if (link) {
            label->setCursor(Qt::PointingHandCursor);
            setTextColour(label, Qt::red);
        }
        break;
    case QEvent::Leave:
        if (link) {
            label->unsetCursor();
            setTextColour(label, Qt::blue);
        }
        break;
    case QEvent::MouseButtonRelease:
        if (label == WebSite_Label)
            WebSite_LabelClick();
        else if (label == Email_Label)
            Email_LabelClick();
        else if (label == ProgramIcon)
            ProgramIconClick();
        else
            break;
        // Marks the release as handled, so the label itself does not get it. Other events go on to
        // the base class.
        return true;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

void AboutBox::WebSite_LabelClick() {
    QDesktopServices::openUrl(QUrl(m_addresses.WebSiteAddress));
}

void AboutBox::Email_LabelClick() {
    QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:") + m_addresses.ContactMailAddress));
}

void AboutBox::ProgramIconClick() {
    QDesktopServices::openUrl(QUrl(m_addresses.RouterMakerSiteAddress));
}

} // namespace Ui
