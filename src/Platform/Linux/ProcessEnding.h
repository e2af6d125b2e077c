#pragma once
// Whether another process is on its way out. A process that has called _exit can hold its files
// (a lock among them) for seconds more on a loaded machine while the kernel tears its threads and
// memory down; it then answers nothing, yet is about to let go.

#include <QByteArrayView>
#include <QtGlobal>

namespace murvane::ProcessEnding {

// From its /proc/<pid>/stat and /proc/<pid>/status: ending (in the kernel's exit, or killed and
// not yet run to its end), or ended and not yet reaped. False for text that does not parse.
bool isEnding(QByteArrayView stat, QByteArrayView status);
// The same for the process `pid` (this user's); a process that is gone altogether counts too.
bool isEnding(qint64 pid);

} // namespace murvane::ProcessEnding
