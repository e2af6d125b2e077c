#pragma once
// The real executable the desktop tests start, and what it has logged.

#include <QString>

namespace murvane::test {

// The murvane executable of this build (MURVANE_EXECUTABLE, set by ctest); empty when not set.
QString executable();
// The app's log file as written so far (empty when there is none yet).
QString appLog();

} // namespace murvane::test
