#pragma once

#include <QString>

#include "telnet/watcher.h"

namespace Telnet {

/// The buttons that start telnet scripts.
enum class Button { SetADSLMode_But, SetPwd_But, TelnetEventLog_But };

/// What a command session needs of the window; the window implements it, tests record it.
class SessionView {
public:
    virtual ~SessionView() = default;

    /// Empties `pane`.
    virtual void clearPane(Pane pane) = 0;
    /// Adds `line` at the end of `pane`.
    virtual void addLine(Pane pane, const QString &line) = 0;
    /// Sounds the computer's beep.
    virtual void beep() = 0;
    /// Enables or disables one telnet button.
    virtual void setButtonEnabled(Button button, bool enabled) = 0;
    /// The default-mode radio button that is checked, `AdslMode::None` when none is.
    virtual AdslMode checkedMode() const = 0;
    /// Checks one default-mode radio button, unchecking the others; `AdslMode::None` unchecks all.
    virtual void checkMode(AdslMode mode) = 0;
    /// Pauses (true) or resumes (false) the periodic timers, as entering and leaving the community
    /// box do.
    virtual void setPeriodicTimersPaused(bool paused) = 0;
    /// Shows the start-up countdown window (`TSplashForm`) with `seconds` left, or updates it.
    virtual void showCountdown(int seconds) = 0;
    /// Hides and releases the countdown window.
    virtual void hideCountdown() = 0;
};

} // namespace Telnet
