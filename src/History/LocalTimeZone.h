#pragma once
// The zone the history's screens count days and read clock times in: the system's, always valid.

#include <QTimeZone>

namespace murvane {

// Qt's system zone when it has one. Qt cannot name the zone when TZ holds a zone file's path
// (":/usr/share/zoneinfo/Europe/Berlin", which the C library accepts): the file's place under a
// zoneinfo folder names it then, or, for a file elsewhere, the rule it closes with. Failing all
// that, the offset local time has now.
QTimeZone localTimeZone();

} // namespace murvane
