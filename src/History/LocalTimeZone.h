#pragma once
// The zone the history's screens count days and read clock times in: the system's, always valid.

#include <QTimeZone>

namespace murvane {

// Qt's system zone when it has one that keeps the clock the C library keeps. Otherwise (TZ holds a
// zone file's path, ":/usr/share/zoneinfo/Europe/Berlin", or the file has a name Qt does not know)
// the file's place under a zoneinfo folder names it, or the rule it closes with gives it. Failing
// all that, the offset local time has now. Nothing reaches Qt that it cannot compute: a rule out of
// range is never read by Qt, wherever Qt would take it from (TZ, a zone file's closing rule, a name
// with no zone file behind it, which Qt takes for a rule: from TZ, a link's place, /etc/TZ or
// /etc/timezone), nor is a file that cannot be read within bounds.
QTimeZone localTimeZone();

} // namespace murvane
