#include "Support/FreedMemory.h"

#include <QThreadPool>

#include <malloc.h>

namespace murvane::FreedMemory {

void returnToSystemSoon()
{
    // It walks and locks every arena for a few milliseconds: not on the caller's thread.
    QThreadPool::globalInstance()->start([] { malloc_trim(0); });
}

} // namespace murvane::FreedMemory
