#include "Platform/X11/X11DisplayLoss.h"

#include "Platform/X11/XlibIncludes.h"

#include <QString>

#include <atomic>
#include <unistd.h>

namespace murvane::X11DisplayLoss {

namespace {

std::atomic<void (*)()> lostAction{nullptr};
std::atomic<bool> lost{false};
QtMessageHandler previousHandler = nullptr;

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

} // namespace

void install(void (*onLost)())
{
    lostAction.store(onLost);
    XSetIOErrorHandler(onIoError);
    previousHandler = qInstallMessageHandler(onQtMessage);
}

} // namespace murvane::X11DisplayLoss
