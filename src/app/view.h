#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include "pages/pageresult.h"

namespace App {

/// The status texts of the busy convention; each begins with one blank.
inline const QString ReadyText = Pages::readyText();
inline const QString BusyText = Pages::busyText();
inline const QString ErrorText = Pages::routerErrorText();
/// The caption of every message box.
inline const QString AppTitle = QStringLiteral("Velmora Utility");

/// What the program's handlers ask of the main window while they work.
class View {
public:
    virtual ~View() = default;
    virtual void setStatusText(const QString &text) = 0;
    /// Shows the hourglass (true) or the cursor that was there before (false).
    virtual void setBusyCursor(bool busy) = 0;
    virtual void beep() = 0;
    /// Stamps a help-context number on the page control and the Update and Help buttons.
    virtual void stampHelpContext(int context) = 0;
    /// Moves the keyboard focus to the page control when the window is visible.
    virtual void focusPageControl() = 0;
};

/// Message boxes and file dialogs. They are awaited, never run in a nested event loop, so the
/// router dialogues and timers go on while a box is open; tests hand in answers.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    /// A plain message box with an OK button.
    virtual QCoro::Task<> information(QString text) = 0;
    /// An error box with the error's own text.
    virtual QCoro::Task<> error(QString text) = 0;
    /// A confirmation with Yes and No; true for Yes.
    virtual QCoro::Task<bool> question(QString text) = 0;
    /// A save dialog; the chosen path, or empty when cancelled.
    virtual QCoro::Task<QString> saveFileName(QString defaultName, QStringList filters,
                                              QString defaultSuffix) = 0;
};

/// The busy convention of one router-reading handler: hourglass and busy text on construction, the
/// old cursor back on every path out.
class Busy {
public:
    /// `helpContext` 0 stamps nothing; the "Set value" handlers neither stamp nor move the focus.
    explicit Busy(View &view, int helpContext = 0, bool moveFocus = true);
    /// As above for a handler of `owner`: once `owner` is gone the view (which owned it) is left alone.
    Busy(View &view, const QObject *owner, int helpContext = 0, bool moveFocus = true);
    ~Busy();
    Q_DISABLE_COPY_MOVE(Busy)

    /// The handler finished: " Ready".
    void ready();
    /// The decisive first read failed: the error text and a beep.
    void failed();

private:
    View &m_view;
    QPointer<const QObject> m_owner;
    bool m_guarded = false;
};

/// Keeps a handler from being started again while it still runs (a second Update click during an
/// update, a timer tick during a slow read).
class Running {
public:
    explicit Running(bool &flag)
        : m_flag(flag)
        , m_entered(!flag) {
        m_flag = true;
    }
    /// As above for a member `flag` of `owner`: once `owner` is gone the flag went with it.
    Running(const QObject *owner, bool &flag)
        : Running(flag) {
        m_owner = owner;
        m_guarded = true;
    }
    ~Running() {
        if (m_entered && (!m_guarded || m_owner))
            m_flag = false;
    }
    Q_DISABLE_COPY_MOVE(Running)
    /// False when the handler was already running: the caller returns at once.
    bool entered() const { return m_entered; }

private:
    bool &m_flag;
    bool m_entered;
    QPointer<const QObject> m_owner;
    bool m_guarded = false;
};

/// The one rule for a member coroutine started from a signal (a click, a timer, a menu action): it
/// holds a guard on its object and, after every co_await, returns quietly when the object died
/// meanwhile. `App::Busy` and `App::Running` made with the same owner then touch nothing either.
///
///     const App::Guard alive(this);
///     co_await ...;
///     if (!alive)
///         co_return;
class Guard {
public:
    explicit Guard(const QObject *owner)
        : m_owner(owner) {}
    explicit operator bool() const { return !m_owner.isNull(); }

private:
    QPointer<const QObject> m_owner;
};

} // namespace App
