#pragma once

#include <QString>

namespace Settings {

/// The directory the event log goes to when the settings give none: "eventlog" in the user's own
/// data folder (the program's folder is not writable for its users), made when missing; the
/// documents folder, then the home folder, when it cannot be made. Ends in a path separator.
QString DefaultEventLogDirectory();

} // namespace Settings
