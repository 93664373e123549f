#pragma once

namespace Refresh {

/// Who asked for a refresh: a page change, the Update button, a timer, or the window itself.
enum class Caller { PageControl, UpdateButton, Timer, Window };

} // namespace Refresh
