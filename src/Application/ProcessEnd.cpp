#include "Application/ProcessEnd.h"

#include "Support/Log.h"
#include "Support/LogFile.h"
#include "Support/SerialQueue.h"

#include <QThreadPool>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace murvane::ProcessEnd {

void waitForWorkers(QDeadlineTimer deadline, int status)
{
    QThreadPool *pool = QThreadPool::globalInstance();
    if (pool->waitForDone(int(std::clamp<qint64>(deadline.remainingTime(), 0, INT32_MAX))))
        return;
    // What they hold is their own: nothing they do from here on can reach what is gone.
    Log::coordinator().error(QStringLiteral("quit: %1 task(s) still running are not waited for")
                                 .arg(pool->activeThreadCount()));
    LogFile::shared().waitForWrites();
    std::fflush(nullptr);
    ::_exit(status);
}

void endForLostDisplay()
{
    using namespace std::chrono_literals;
    Log::coordinator().error(QStringLiteral("the X server went away; ending"));
    const QStringList writes = SerialQueue::unfinishedFileWrites(std::chrono::steady_clock::now() + 1500ms);
    if (!writes.isEmpty())
        Log::coordinator().error(QStringLiteral("quit: file writes still under way were cut (%1)")
                                     .arg(writes.join(QStringLiteral(", "))));
    LogFile::shared().waitForWrites(500ms);
    std::fprintf(stderr, "Murvane: the X server went away; ended\n");
    std::fflush(nullptr);
    ::_exit(0);
}

} // namespace murvane::ProcessEnd
