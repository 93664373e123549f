/*
 * Brackets a handler's work with the busy cursor and status text, giving the cursor back on
 * destruction.
 */
#include "view.h"

namespace App {

Busy::Busy(View &view, int helpContext, bool moveFocus)
    : m_view(view) {
    m_view.setBusyCursor(true);
    m_view.setStatusText(BusyText);
    if (helpContext > 0)
        m_view.stampHelpContext(helpContext);
    if (moveFocus)
        m_view.focusPageControl();
}

Busy::Busy(View &view, const QObject *owner, int helpContext, bool moveFocus)
    : Busy(view, helpContext, moveFocus) {
    m_owner = owner;
    m_guarded = true;
}

Busy::~Busy() {
    // A guarded object whose owner died skips this, since `m_view` may then refer to a destroyed
    // view.
    if (!m_guarded || m_owner)
        m_view.setBusyCursor(false);
}

void Busy::ready() {
    m_view.setStatusText(ReadyText);
}

void Busy::failed() {
    m_view.setStatusText(ErrorText);
    m_view.beep();
}

} // namespace App
