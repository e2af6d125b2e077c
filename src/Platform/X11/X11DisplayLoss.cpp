#include "Platform/X11/X11DisplayLoss.h"

#include "Platform/X11/XlibIncludes.h"

#include <QGuiApplication>
#include <QString>
#include <QtGui/qguiapplication_platform.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <thread>
#include <unistd.h>
#include <xcb/xcb.h>

namespace murvane::X11DisplayLoss {

namespace {

std::atomic<void (*)()> lostAction{nullptr};
std::atomic<bool> lost{false};
QtMessageHandler previousHandler = nullptr;
xcb_connection_t *qtConnection = nullptr;
xcb_connection_t *watchConnection = nullptr;

[[noreturn]] void endForLostDisplay()
{
    void (*action)() = lostAction.load();
    if (!lost.exchange(true) && action)
        action();
    for (;;)
        ::pause(); // the first thread ends the process
}

// Every Xlib connection of the process (Qt's own, the key source's, GLX's) reports here.
int onIoError(Display *)
{
    endForLostDisplay();
}

// Qt's xcb backend says this on the main thread and then calls exit(1).
void onQtMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (previousHandler)
        previousHandler(type, context, message);
    if (type == QtWarningMsg && message.startsWith(QLatin1String("The X11 connection broke")))
        endForLostDisplay();
}

bool displayIsGone()
{
    return lost.load() || (qtConnection && xcb_connection_has_error(qtConnection))
           || (watchConnection && xcb_connection_has_error(watchConnection));
}

// A fault on a dead display's connection waits for the ending the watch thread runs; any other
// fault is left to crash as it would.
void onFault(int signal)
{
    if (displayIsGone()) {
        for (;;)
            ::pause();
    }
    std::signal(signal, SIG_DFL);
}

// Selects no events: the wait returns only when the connection ends.
void watch()
{
    while (xcb_generic_event_t *event = xcb_wait_for_event(watchConnection))
        std::free(event);
    endForLostDisplay();
}

} // namespace

void install(void (*onLost)())
{
    lostAction.store(onLost);
    XSetIOErrorHandler(onIoError);
    previousHandler = qInstallMessageHandler(onQtMessage);
    if (const auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
        qtConnection = x11->connection();
    watchConnection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(watchConnection)) {
        xcb_disconnect(watchConnection);
        watchConnection = nullptr;
        return;
    }
    std::thread(watch).detach();
    struct sigaction action = {};
    action.sa_handler = onFault;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGSEGV, &action, nullptr);
    ::sigaction(SIGBUS, &action, nullptr);
}

} // namespace murvane::X11DisplayLoss
