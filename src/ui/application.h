#pragma once

namespace Ui {

/// The program: one copy per user, the settings directory, the main window and the event loop.
int runVelmora(int argc, char *argv[]);

} // namespace Ui
