#pragma once

#include <qcoro/qcorotask.h>

namespace Ui {

/// The program: one copy per user, the settings directory, the main window and the event loop.
int runVelmora(int argc, char *argv[]);

/// Runs the start-up sequence without awaiting it. Should it fail, the error's text is shown in an
/// error box, and once that is closed the event loop ends with exit code 1: a program that did not
/// start must not linger without a window, holding the single-instance lock.
void startUpOrExit(QCoro::Task<> startUp);

} // namespace Ui
