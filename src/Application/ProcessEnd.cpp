#include "Application/ProcessEnd.h"

#include "Application/QuitOnSignal.h"
#include "Support/Log.h"
#include "Support/LogFile.h"
#include "Support/QuitWrites.h"
#include "Support/SerialQueue.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include <unistd.h>

namespace murvane::ProcessEnd {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The same bound as any quit.
const QuitSignalTimes quitTimes;
// Before the app is built there is no part of its own: the writes already queued get this long.
constexpr auto beforeTheApp = 1500ms;

// Who runs the app's part: the main thread, or a thread of its own in its place.
enum class MainPart { notBegun, running, offMain, done };

std::mutex partMutex;
std::function<void()> filesPart;                        // under partMutex
std::function<QStringList(QDeadlineTimer)> offMainPart; // under partMutex
QObject *partReceiver = nullptr; // made on the main thread, lives as long as the process
std::atomic<bool> noticed{false};
std::atomic<MainPart> mainPart{MainPart::notBegun};

const QEvent::Type lostDisplayEvent = QEvent::Type(QEvent::registerEventType());

bool onMainThread()
{
    return ::gettid() == ::getpid();
}

[[noreturn]] void waitForTheEnd()
{
    for (;;)
        ::pause();
}

[[noreturn]] void end()
{
    LogFile::shared().waitForWrites(500ms);
    std::fprintf(stderr, "Murvane: the X server went away; ended\n");
    std::fflush(nullptr);
    ::_exit(0);
}

[[noreturn]] void runMainPart()
{
    // Taken already: by this thread (something in the part still asked the display) or by the
    // part off the main thread. The bound ends the process.
    MainPart expected = MainPart::notBegun;
    if (!mainPart.compare_exchange_strong(expected, MainPart::running))
        waitForTheEnd();
    std::function<void()> part;
    {
        std::lock_guard lock(partMutex);
        part = filesPart;
    }
    if (part)
        part();
    mainPart.store(MainPart::done);
    end();
}

// In the main thread's place: the stores' last tries on threads of their own, then the queued
// writes until the bound; what is left then is named.
[[noreturn]] void runOffMainPart(Clock::time_point began, const std::function<QStringList(QDeadlineTimer)> &part)
{
    const auto left = [](Clock::time_point until) {
        return QDeadlineTimer(std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
    };
    const QStringList heldUp = part ? part(left(began + quitTimes.limit - 500ms)) : QStringList();
    const QStringList writes = SerialQueue::unfinishedFileWrites(began + quitTimes.limit - 200ms);
    QStringList cut;
    if (!heldUp.isEmpty())
        cut.append(QStringLiteral("the last tries of %1 (held up)").arg(heldUp.join(QStringLiteral(", "))));
    if (!writes.isEmpty())
        cut.append(QStringLiteral("file writes still under way (%1)").arg(writes.join(QStringLiteral(", "))));
    if (!cut.isEmpty())
        Log::coordinator().error(QStringLiteral("quit: the X server went away; cut: %1").arg(cut.join(QStringLiteral("; "))));
    mainPart.store(MainPart::done);
    end();
}

class PartReceiver final : public QObject {
public:
    bool event(QEvent *event) override
    {
        if (event->type() == lostDisplayEvent)
            runMainPart();
        return QObject::event(event);
    }
};

// The quit's bound, on a thread of its own: the main thread's part ends the process when it can;
// if it cannot, this does once the bound is reached.
void keepTheBound(Clock::time_point began, bool hasPart)
{
    if (!hasPart) {
        const QStringList writes = SerialQueue::unfinishedFileWrites(began + beforeTheApp);
        if (!writes.isEmpty())
            Log::coordinator().error(QStringLiteral("quit: file writes still under way were cut (%1)")
                                         .arg(writes.join(QStringLiteral(", "))));
        end();
    }
    const auto waitUntil = [](Clock::time_point until) {
        while (mainPart.load() != MainPart::done && Clock::now() < until)
            std::this_thread::sleep_for(10ms);
    };
    // A main thread that has not come back to its event loop by the backstop is stuck: it waits
    // for a window's render thread, which met the dead display in the middle of a frame and stays
    // there, or for a lock that something it interrupted holds. One that only waited a while
    // takes the part itself, and writes what it changed since. The files are then written from
    // threads of their own, from what the stores hold (History's open edit as typed included),
    // none of them waiting on the main thread, which changes no store from then on (see
    // QuitWrites::StoreLock); what is left at the bound is named.
    while (mainPart.load() == MainPart::notBegun && Clock::now() < began + quitTimes.backstop)
        std::this_thread::sleep_for(10ms);
    {
        std::unique_lock lock(partMutex);
        MainPart expected = MainPart::notBegun;
        if (mainPart.compare_exchange_strong(expected, MainPart::offMain)) {
            std::function<QStringList(QDeadlineTimer)> part = offMainPart;
            lock.unlock();
            QuitWrites::keepFromMainThread();
            Log::coordinator().error(QStringLiteral("quit: the main thread waits on something the display took with "
                                                    "it; the files are written without it, from what the stores hold"));
            std::thread(runOffMainPart, began, std::move(part)).detach();
        }
    }
    waitUntil(began + quitTimes.backstop);
    const MainPart taken = mainPart.load();
    // Room for the last log lines before the limit.
    const Clock::time_point endBy = began + quitTimes.limit - 100ms;
    const QStringList writes = SerialQueue::unfinishedFileWrites(endBy);
    waitUntil(endBy);
    if (mainPart.load() == MainPart::done)
        waitForTheEnd();
    QStringList cut;
    switch (taken) {
    case MainPart::notBegun:
        cut.append(QStringLiteral("the open edits and the stores' last tries (the main thread never took them)"));
        break;
    case MainPart::running:
        cut.append(QStringLiteral("the rest of the main thread's part (still running)"));
        break;
    case MainPart::offMain:
        cut.append(QStringLiteral("the rest of the part written without the main thread (still running)"));
        break;
    case MainPart::done:
        break;
    }
    if (!writes.isEmpty())
        cut.append(QStringLiteral("file writes still under way (%1)").arg(writes.join(QStringLiteral(", "))));
    Log::coordinator().error(QStringLiteral("quit: the X server went away %1 ms ago; ended at once; cut: %2")
                                 .arg(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began).count())
                                 .arg(cut.join(QStringLiteral("; "))));
    end();
}

} // namespace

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

void setLostDisplayEnding(std::function<void()> part, std::function<QStringList(QDeadlineTimer)> offMain)
{
    std::unique_lock lock(partMutex);
    if (!part && noticed.load()) {
        // The app is going while the display is gone: nothing of it may go beside the ending's
        // part. Not taken yet, the main thread takes it here, where everything still stands.
        MainPart expected = MainPart::notBegun;
        const bool taken = filesPart && mainPart.compare_exchange_strong(expected, MainPart::running);
        const std::function<void()> ending = filesPart;
        lock.unlock();
        if (!taken)
            waitForTheEnd();
        ending();
        mainPart.store(MainPart::done);
        end();
    }
    if (!partReceiver && part)
        partReceiver = new PartReceiver; // never deleted: a late notice may still post to it
    filesPart = std::move(part);
    offMainPart = std::move(offMain);
}

void endForLostDisplay()
{
    bool hasPart = false;
    QObject *receiver = nullptr;
    bool first = false;
    {
        std::lock_guard lock(partMutex);
        hasPart = static_cast<bool>(filesPart);
        receiver = partReceiver;
        first = !noticed.exchange(true);
        // Said before any of the ending runs: another thread that noticed too waits for the lock,
        // so the log never shows the part's lines ahead of this one.
        if (first)
            Log::coordinator().error(QStringLiteral("the X server went away; ending"));
    }
    if (first) {
        std::thread(keepTheBound, Clock::now(), hasPart).detach();
        // The files need no display: the main thread stores the open edits and writes them, ahead
        // of what waits there.
        if (hasPart && !onMainThread())
            QCoreApplication::postEvent(receiver, new QEvent(lostDisplayEvent), Qt::HighEventPriority);
    }
    if (hasPart && onMainThread())
        runMainPart();
    waitForTheEnd();
}

} // namespace murvane::ProcessEnd
