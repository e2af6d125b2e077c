#pragma once
// The zone the history's screens count days and read clock times in: the system's, always valid.

#include <QTimeZone>

namespace murvane {

// Qt's system zone when it has one that keeps the clock the C library keeps. Otherwise (TZ holds a
// zone file's path, ":/usr/share/zoneinfo/Europe/Berlin", or the file has a name Qt does not know)
// the file's place under a zoneinfo folder names it, or the rule it closes with gives it. Failing
// all that, the offset local time has now. Nothing reaches Qt that it cannot compute: a rule out of
// range, in TZ or closing a zone file (TZ's, /etc/localtime, one a name leads to), is never read
// by Qt.
QTimeZone localTimeZone();

} // namespace murvane
