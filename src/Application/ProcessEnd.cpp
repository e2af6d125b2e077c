#include "Application/ProcessEnd.h"

#include "Application/QuitOnSignal.h"
#include "Support/Log.h"
#include "Support/LogFile.h"
#include "Support/SerialQueue.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include <csignal>
#include <sys/syscall.h>
#include <unistd.h>

namespace murvane::ProcessEnd {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The same bound as any quit.
const QuitSignalTimes quitTimes;
// Before the app is built there is no part of its own: the writes already queued get this long.
constexpr auto beforeTheApp = 1500ms;

enum class MainPart { notBegun, running, done };

std::mutex partMutex;
std::function<void()> filesPart; // under partMutex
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
    // Called again on this thread while the part runs (something in it still asked the display):
    // the bound ends the process.
    if (mainPart.exchange(MainPart::running) != MainPart::notBegun)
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

// The signal that takes a main thread out of a wait that never ends (see keepTheBound).
int interruptSignal()
{
    return SIGRTMIN + 4;
}

void onInterrupt(int)
{
    if (onMainThread() && mainPart.load() == MainPart::notBegun)
        runMainPart();
}

// Whether the main thread waits on a futex (a lock, a condition), not running and not in its
// event loop's poll, where it would take the posted part.
bool mainThreadWaits()
{
    QFile file(QStringLiteral("/proc/self/task/%1/syscall").arg(::getpid()));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return file.readAll().split(' ').value(0) == QByteArray::number(SYS_futex);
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
    // A main thread that has not taken the part while it waits on and on is stuck: it waits for a
    // window's render thread, which met the dead display in the middle of a frame and stays
    // there. The part runs in a signal handler on the main thread then, out of that wait; it
    // ends the process and never returns into it.
    waitUntil(began + quitTimes.pickUp);
    int waiting = 0;
    while (mainPart.load() == MainPart::notBegun && Clock::now() < began + quitTimes.backstop) {
        waiting = mainThreadWaits() ? waiting + 1 : 0;
        if (waiting == 4) {
            Log::coordinator().error(QStringLiteral("quit: the main thread waits on something the display took with "
                                                    "it; the files are written from out of that wait"));
            ::syscall(SYS_tgkill, ::getpid(), ::getpid(), interruptSignal());
        }
        std::this_thread::sleep_for(50ms);
    }
    waitUntil(began + quitTimes.backstop);
    const bool begun = mainPart.load() != MainPart::notBegun;
    // Room for the last log lines before the limit.
    const Clock::time_point endBy = began + quitTimes.limit - 100ms;
    const QStringList writes = SerialQueue::unfinishedFileWrites(endBy);
    waitUntil(endBy);
    if (mainPart.load() == MainPart::done)
        waitForTheEnd();
    QStringList cut{begun ? QStringLiteral("the rest of the main thread's part (still running)")
                          : QStringLiteral("the open edits and the stores' last tries (the main thread never took them)")};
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

void setLostDisplayEnding(std::function<void()> part)
{
    std::lock_guard lock(partMutex);
    if (!partReceiver && part) {
        partReceiver = new PartReceiver; // never deleted: a late notice may still post to it
        struct sigaction action = {};
        action.sa_handler = onInterrupt;
        sigemptyset(&action.sa_mask);
        ::sigaction(interruptSignal(), &action, nullptr);
    }
    filesPart = std::move(part);
}

void endForLostDisplay()
{
    bool hasPart = false;
    QObject *receiver = nullptr;
    {
        std::lock_guard lock(partMutex);
        hasPart = static_cast<bool>(filesPart);
        receiver = partReceiver;
    }
    if (!noticed.exchange(true)) {
        Log::coordinator().error(QStringLiteral("the X server went away; ending"));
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
