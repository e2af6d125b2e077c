#include "Platform/X11/X11DisplayLoss.h"

#include "Platform/X11/XlibIncludes.h"

#include <QGuiApplication>
#include <QString>
#include <QtGui/qguiapplication_platform.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace murvane::X11DisplayLoss {

namespace {

std::atomic<void (*)()> lostAction{nullptr};
std::atomic<bool> lost{false};
QtMessageHandler previousHandler = nullptr;
xcb_connection_t *qtConnection = nullptr;
xcb_connection_t *watchConnection = nullptr;

// Each thread that notices runs the action: the main thread has a part of its own in it.
[[noreturn]] void endForLostDisplay()
{
    lost.store(true);
    if (void (*action)() = lostAction.load())
        action();
    for (;;)
        ::pause();
}

// Every Xlib connection of the process (Qt's own, the key source's, GLX's) reports here.
int onIoError(Display *)
{
    endForLostDisplay();
}

bool displayIsGone()
{
    return lost.load() || (qtConnection && xcb_connection_has_error(qtConnection))
           || (watchConnection && xcb_connection_has_error(watchConnection));
}

// Asks the server for a reply on our own connection: none comes from a server that is gone (the
// watch thread may not have seen the end yet).
bool displayAnswers()
{
    if (!watchConnection)
        return true;
    xcb_get_input_focus_reply_t *reply =
        xcb_get_input_focus_reply(watchConnection, xcb_get_input_focus(watchConnection), nullptr);
    std::free(reply);
    return reply && !xcb_connection_has_error(watchConnection);
}

// Qt's xcb backend says the first on the main thread and then calls exit(1); the second when the
// server went away between our connection and its own, before it aborts.
void onQtMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const bool couldNotConnect = type == QtWarningMsg && message.startsWith(QLatin1String("could not connect to display"));
    const bool connectionBroke = type == QtWarningMsg && message.startsWith(QLatin1String("The X11 connection broke"));
    // Once the ending runs, what Qt says of the display (a row of "failed to …") would only bury
    // the line the ending writes; only what Qt ends the process after is not returned from.
    if (lost.load()) {
        if (couldNotConnect || connectionBroke || type == QtFatalMsg)
            endForLostDisplay();
        return;
    }
    if (displayIsGone() || couldNotConnect)
        endForLostDisplay();
    // Qt gives up on its platform (and aborts) when the server went while it set up its connection.
    if (type == QtFatalMsg && !qtConnection && !displayAnswers())
        endForLostDisplay();
    if (previousHandler)
        previousHandler(type, context, message);
    if (connectionBroke)
        endForLostDisplay();
}

// A fault on a dead display's connection waits for the ending the watch thread runs; any other
// fault is left to crash as it would.
void onFault(int signal)
{
    // The watch thread may not have seen the end yet when this thread read a missing reply.
    for (int waited = 0; waited < 50 && !displayIsGone(); ++waited) {
        const timespec pause = {0, 10'000'000};
        ::nanosleep(&pause, nullptr);
    }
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

bool install(void (*onLost)())
{
    lostAction.store(onLost);
    watchConnection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(watchConnection)) {
        xcb_disconnect(watchConnection);
        watchConnection = nullptr;
        return false;
    }
    previousHandler = qInstallMessageHandler(onQtMessage);
    XSetIOErrorHandler(onIoError);
    std::thread(watch).detach();
    struct sigaction action = {};
    action.sa_handler = onFault;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGSEGV, &action, nullptr);
    ::sigaction(SIGBUS, &action, nullptr);
    return true;
}

void adoptApplicationConnection()
{
    // Qt set Xlib's handler to its own (which exits) as it connected.
    XSetIOErrorHandler(onIoError);
    if (const auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
        qtConnection = x11->connection();
}

} // namespace murvane::X11DisplayLoss
