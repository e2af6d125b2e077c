#include "Application/QuitOnSignal.h"

#include "Support/Log.h"
#include "Support/LogFile.h"

#include <QMetaObject>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace murvane {

namespace {

// The handler may only write to a pipe; the watcher reads the other end. The second pipe tells
// the watcher the app has ended.
int signalPipe[2] = {-1, -1};
int endPipe[2] = {-1, -1};

constexpr int quitSignals[] = {SIGTERM, SIGINT, SIGHUP};

void onSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = saved;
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

QuitOnSignal::QuitOnSignal(std::chrono::milliseconds backstop, QObject *parent)
    : QObject(parent)
    , m_backstop(backstop)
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

void QuitOnSignal::watch()
{
    const auto drain = [] {
        char bytes[16];
        while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
        }
    };
    if (waitForEither(-1) != signalPipe[0])
        return; // the app ended without a signal
    drain();
    QMetaObject::invokeMethod(this, [this] { emit quitRequested(); }, Qt::QueuedConnection);
    const auto deadline = std::chrono::steady_clock::now() + m_backstop;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        const int which = waitForEither(int(std::max<qint64>(left.count(), 0)));
        if (which == endPipe[0])
            return;
        if (which != signalPipe[0])
            break;
        drain(); // asked again: the quit under way answers that too
    }
    Log::coordinator().error(QStringLiteral("quit: still running %1 ms after the signal; ending at once")
                                 .arg(m_backstop.count()));
    LogFile::shared().waitForWrites();
    std::fprintf(stderr, "Murvane: still running %lld ms after the signal; ended at once\n",
                 static_cast<long long>(m_backstop.count()));
    std::fflush(nullptr);
    ::_exit(0);
}

} // namespace murvane
