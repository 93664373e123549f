/*
 * Puts a text label on screen if the main window is slow to show. start() arms a single-shot timer
 * and an application-wide event filter; the timeout leads to appear(), while the filter, a caller
 * or the destructor leads to finish(). Once m_done is set the notice is over for good, and a later
 * start() does nothing.
 */
#include "startupnotice.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QScreen>

namespace Ui {

StartupNotice::StartupNotice(QWidget *window, std::function<QString()> text)
    : QObject(window)
    , m_window(window)
    , m_text(std::move(text)) {
    m_timer.setSingleShot(true);
    m_timer.setInterval(Delay);
    connect(&m_timer, &QTimer::timeout, this, &StartupNotice::appear);
}

StartupNotice::~StartupNotice() {
    finish();
}

void StartupNotice::start() {
    if (m_done)
        return;
    qApp->installEventFilter(this);
    m_timer.start();
}

// May run more than once: m_label turns null when the label is deleted, and deleting null does
// nothing. The application object is tested because this destructor may run after it has gone.
void StartupNotice::finish() {
    m_done = true;
    m_timer.stop();
    if (qApp)
        qApp->removeEventFilter(this);
    delete m_label;
}

QLabel *StartupNotice::label() const {
    return m_label;
}

void StartupNotice::appear() {
    if (m_done || !m_window || m_window->isVisible())
        return;
    // The label has no parent, so it is a window of its own and finish() must delete it.
    auto *label = new QLabel(m_text());
    label->setObjectName(QStringLiteral("StartUpNotice"));
    label->setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    label->setAttribute(Qt::WA_ShowWithoutActivating);
    label->setTextFormat(Qt::PlainText);
    label->setFrameStyle(QFrame::Box | QFrame::Plain);
    label->setMargin(16);
    label->adjustSize();
    if (const QScreen *screen = m_window->screen()) {
        QRect frame = label->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        label->move(frame.topLeft());
    }
    m_label = label;
    label->show();
}

// Sees the events of the whole application. The notice is neither a dialog nor the window, so its
// own show event does not end it. Events are passed on, not swallowed.
bool StartupNotice::eventFilter(QObject *watched, QEvent *event) {
    // A message box takes over; the window's own first show ends the notice too.
    if (event->type() == QEvent::Show && watched->isWidgetType() &&
        (qobject_cast<QDialog *>(watched) || watched == m_window.data()))
        finish();
    return QObject::eventFilter(watched, event);
}

} // namespace Ui
