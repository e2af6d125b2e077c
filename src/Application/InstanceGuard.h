#pragma once
// Whether this launch is a second copy of the app.

#include <QList>

namespace murvane::InstanceGuard {

// True when the running copies hold any process other than this one.
inline bool shouldTerminateAsDuplicate(const QList<qint32> &runningPIDs, qint32 ownPID)
{
    for (const qint32 pid : runningPIDs) {
        if (pid != ownPID)
            return true;
    }
    return false;
}

} // namespace murvane::InstanceGuard
