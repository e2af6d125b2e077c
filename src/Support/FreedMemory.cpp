#include "Support/FreedMemory.h"

#include <QThreadPool>
#include <QtGlobal>

#include <malloc.h>

namespace murvane::FreedMemory {

void returnToSystemSoon()
{
    // It walks and locks every arena for a few milliseconds: not on the caller's thread.
    QThreadPool::globalInstance()->start([] { malloc_trim(0); });
}

void returnLargeBlocksWhenFreed()
{
    if (qEnvironmentVariableIsSet("MALLOC_MMAP_THRESHOLD_"))
        return;
    // glibc's default raises this threshold each time such a block is freed (up to 32 MiB), after
    // which the next ones land in the heaps: opening and closing the main window then left 8 to
    // 11 MiB there for good. A fixed threshold also keeps it from rising.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
}

} // namespace murvane::FreedMemory
