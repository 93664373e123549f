/*
 * Builds a small fixed-size window that tells the user a connection attempt is running and how
 * many seconds are left. The constructor does all the layout work; afterwards setCountdown changes
 * just the text of Label4. That text is also the sole store of the count, which countdown parses
 * back, so the number reported cannot drift from the one shown.
 */
#include "splashform.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace Ui {

TSplashForm::TSplashForm(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , Label1(new QLabel(QStringLiteral("Attempting to telnet to router")))
    , Label2(new QLabel(QStringLiteral("Timeout within ")))
    , Label4(new QLabel(QStringLiteral("15")))
    , Label5(new QLabel(QStringLiteral("seconds."))) {
    setObjectName(QStringLiteral("TSplashForm"));
    setWindowTitle(QStringLiteral("Splash screen"));
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2->setObjectName(QStringLiteral("Label2"));
    Label4->setObjectName(QStringLiteral("Label4"));
    Label5->setObjectName(QStringLiteral("Label5"));
    for (QLabel *label : {Label1, Label2, Label4, Label5})
        label->setTextFormat(Qt::PlainText);
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    Label4->setFont(bold);
    QPalette red = Label4->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    Label4->setPalette(red);

    // The desktop's gradient caption colour has no counterpart here: the light blue it usually is.
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor(0xb9, 0xd1, 0xea));
    setPalette(background);
    setAutoFillBackground(true);

    // Label2 ends in its own space and a one-space label follows the number, so with zero spacing
    // the row reads as one sentence: "Timeout within 15 seconds."
    auto *countdown = new QHBoxLayout;
    countdown->setSpacing(0);
    countdown->addStretch();
    countdown->addWidget(Label2);
    countdown->addWidget(Label4);
    countdown->addWidget(new QLabel(QStringLiteral(" ")));
    countdown->addWidget(Label5);
    countdown->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addWidget(Label1, 0, Qt::AlignHCenter);
    layout->addLayout(countdown);
    layout->addStretch();

    // The size must be set before the move, which centres by the current size: 227 by 83 gives a
    // centre offset of (113, 41).
    setFixedSize(227, 83);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TSplashForm::setCountdown(int seconds) {
    Label4->setText(QString::number(seconds));
}

int TSplashForm::countdown() const {
    return Label4->text().toInt();
}

} // namespace Ui
