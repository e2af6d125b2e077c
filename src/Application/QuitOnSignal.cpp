#include "Application/QuitOnSignal.h"

#include "Platform/Clipboard/ClipboardHandOver.h"
#include "Support/Log.h"
#include "Support/LogFile.h"
#include "Support/QuitGate.h"
#include "Support/SerialQueue.h"

#include <QCoreApplication>
#include <QEvent>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <unistd.h>

namespace murvane {

namespace {

// The handler may only write to a pipe; the watcher reads the other end. The second pipe tells
// the watcher the app has ended.
int signalPipe[2] = {-1, -1};
int endPipe[2] = {-1, -1};
// What the first pipe carries: a signal, or the main thread telling that quitting began.
constexpr char signalByte = 1;
constexpr char quitBeganByte = 2;
std::atomic<QuitOnSignal::SignalMark> raisedOnSignal{nullptr};
std::atomic<void *> raisedContext{nullptr};
std::atomic<bool> mainThreadBegan{false};

constexpr int quitSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The request as posted to the main thread: an event of its own, so it can go ahead of others.
const QEvent::Type quitRequestEvent = QEvent::Type(QEvent::registerEventType());

void onSignal(int)
{
    const int saved = errno;
    // From this moment no paste chord goes out, whatever the main thread is doing.
    QuitGate::shared().markBegun();
    if (const QuitOnSignal::SignalMark mark = raisedOnSignal.load())
        mark(raisedContext.load());
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &signalByte, 1);
    errno = saved;
}

// Empties the first pipe; whether a signal was in it.
bool drainSignals()
{
    bool signalled = false;
    char bytes[16];
    ssize_t n = 0;
    while ((n = ::read(signalPipe[0], bytes, sizeof bytes)) > 0)
        signalled = signalled || std::find(bytes, bytes + n, signalByte) != bytes + n;
    return signalled;
}

void closePipe(int (&ends)[2])
{
    for (int &end : ends) {
        if (end >= 0)
            ::close(end);
        end = -1;
    }
}

// Waits for either pipe to become readable; which one, or -1 on time-out (`timeoutMs` -1: none).
int waitForEither(int timeoutMs)
{
    pollfd fds[2] = {{signalPipe[0], POLLIN, 0}, {endPipe[0], POLLIN, 0}};
    for (;;) {
        const int ready = ::poll(fds, 2, timeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return -1;
        return (fds[1].revents & (POLLIN | POLLHUP)) ? endPipe[0] : signalPipe[0];
    }
}

} // namespace

QuitOnSignal::QuitOnSignal(Times times, QObject *parent)
    : QObject(parent)
    , m_times(times)
{
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0 || ::pipe2(endPipe, O_CLOEXEC) != 0) {
        closePipe(signalPipe);
        closePipe(endPipe);
        qWarning("no pipe for quit signals: the default action stays");
        return;
    }
    m_watcher = std::thread([this] { watch(); });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : quitSignals)
        ::sigaction(signal, &action, nullptr);
}

QuitOnSignal::~QuitOnSignal()
{
    if (!m_watcher.joinable())
        return;
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int signal : quitSignals)
        ::sigaction(signal, &action, nullptr);
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(endPipe[1], &byte, 1);
    m_watcher.join();
    closePipe(signalPipe);
    closePipe(endPipe);
}

void QuitOnSignal::raiseOnSignal(SignalMark mark, void *context)
{
    raisedContext.store(context);
    raisedOnSignal.store(mark);
}

void QuitOnSignal::quitBegan()
{
    QuitGate::shared().markBegun();
    mainThreadBegan.store(true);
    if (signalPipe[1] >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &quitBeganByte, 1);
    }
}

bool QuitOnSignal::event(QEvent *event)
{
    if (event->type() != quitRequestEvent)
        return QObject::event(event);
    mainThreadBegan.store(true);
    emit quitRequested();
    return true;
}

void QuitOnSignal::watch()
{
    using Clock = std::chrono::steady_clock;
    if (waitForEither(-1) != signalPipe[0])
        return; // the app ended without quitting
    const Clock::time_point began = Clock::now();
    bool requested = false;
    const auto requestOnSignal = [this, &requested] {
        if (!drainSignals() || std::exchange(requested, true))
            return; // asked again: the quit under way answers that too
        // Ahead of what already waits there: frames queued on a loaded machine come after it.
        QCoreApplication::postEvent(this, new QEvent(quitRequestEvent), Qt::HighEventPriority);
    };
    requestOnSignal();
    // False once the app has ended.
    const auto waitUntil = [&requestOnSignal](Clock::time_point until) {
        for (;;) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
            const int which = waitForEither(int(std::max<qint64>(left.count(), 0)));
            if (which == endPipe[0])
                return false;
            if (which != signalPipe[0])
                return true;
            requestOnSignal();
        }
    };

    // The clipboard first: of all that a held-up main thread would lose, it is the user's. A main
    // thread that has not even taken the request is busy (drawing, on a loaded machine): it is not
    // waited for.
    ClipboardHandOver &clipboard = ClipboardHandOver::shared();
    std::optional<ClipboardHandOver::Outcome> handedOver;
    const auto handOverHere = [&](const QString &why) {
        // A chord being posted right now ends before the clipboard goes to the keeper.
        if (!QuitGate::shared().begin())
            Log::coordinator().error(QStringLiteral("quit: a paste chord was still being posted at the hand-over"));
        handedOver = clipboard.handOver(began + m_times.backstop);
        if (*handedOver != ClipboardHandOver::Outcome::nothingToKeep)
            Log::coordinator().notice(
                QStringLiteral("quit: %1; handed on from the signal's thread after %2 ms (%3)")
                    .arg(why)
                    .arg(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began).count())
                    .arg(*handedOver == ClipboardHandOver::Outcome::kept ? QStringLiteral("kept")
                                                                         : QStringLiteral("not taken yet")));
    };
    if (!waitUntil(began + m_times.pickUp))
        return;
    if (!mainThreadBegan.load() && !clipboard.hasStarted()) {
        handOverHere(QStringLiteral("the main thread had not taken the request after %1 ms").arg(m_times.pickUp.count()));
    } else {
        if (!waitUntil(began + m_times.handOver))
            return;
        if (!clipboard.hasStarted())
            handOverHere(QStringLiteral("the main thread had not begun handing the clipboard on after %1 ms")
                             .arg(m_times.handOver.count()));
    }
    if (!waitUntil(began + m_times.backstop))
        return;

    // Still running: what matters is finished now (until the limit); the app then has the rest of
    // the bound to end on its own, and is ended when it has not.
    const Clock::time_point limit = began + m_times.limit;
    const auto unfinished = [](ClipboardHandOver::Outcome outcome) {
        return outcome == ClipboardHandOver::Outcome::notTakenYet || outcome == ClipboardHandOver::Outcome::failed;
    };
    if (!clipboard.hasFinished() && (!handedOver || unfinished(*handedOver)))
        handedOver = clipboard.handOver(limit);
    // Room for the last log lines before the limit.
    const Clock::time_point endBy = limit - std::chrono::milliseconds(100);
    const QStringList writes = SerialQueue::unfinishedFileWrites(endBy);
    if (!waitUntil(endBy))
        return;

    QStringList cut{mainThreadBegan.load() ? QStringLiteral("the teardown")
                                           : QStringLiteral("all of the main thread's part (it never began)")};
    if (handedOver && unfinished(*handedOver))
        cut.append(QStringLiteral("the clipboard hand-over (the keeper had not taken it)"));
    if (!writes.isEmpty())
        cut.append(QStringLiteral("file writes still under way (%1)").arg(writes.join(QStringLiteral(", "))));
    const auto ran = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - began);
    Log::coordinator().error(QStringLiteral("quit: still running %1 ms after quitting began; ended at once; cut: %2")
                                 .arg(ran.count())
                                 .arg(cut.join(QStringLiteral("; "))));
    LogFile::shared().waitForWrites(std::max(std::chrono::duration_cast<std::chrono::milliseconds>(limit - Clock::now()),
                                             std::chrono::milliseconds(100)));
    std::fprintf(stderr, "Murvane: still running %lld ms after quitting began; ended at once (cut: %s)\n",
                 static_cast<long long>(ran.count()), qPrintable(cut.join(QStringLiteral("; "))));
    std::fflush(nullptr);
    ::_exit(0);
}

} // namespace murvane
