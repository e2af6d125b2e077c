/*
 * Brings up a desktop on a private Xvfb. It opens the test's own connection to that display, then,
 * when composited, starts openbox and picom on it and polls a root-window property and an X
 * selection until each is ready. Any failure ends the constructor early and leaves the reason in
 * m_error. The destructor stops the compositor, then the window manager, and closes the connection
 * last.
 */
#include "testlib/PrivateDesktop.h"

#include "Platform/X11/XlibIncludes.h"
#include "testlib/DesktopCommands.h"

#include <QFile>
#include <QStandardPaths>
#include <QTest>

namespace murvane::test {

PrivateDesktop::PrivateDesktop(bool composited)
{
    if (!m_server.isRunning()) {
        m_error = m_server.error();
        return;
    }
    m_display = XOpenDisplay(m_server.displayName().constData());
    if (!m_display) {
        m_error = QStringLiteral("cannot open the test's display");
        return;
    }
    if (!composited)
        return;
    // Both tools are checked before either starts, so a missing picom leaves nothing running.
    for (const QString &tool : {QStringLiteral("openbox"), QStringLiteral("picom")}) {
        if (QStandardPaths::findExecutable(tool).isEmpty()) {
            m_error = tool + QStringLiteral(" is not installed (scripts/install-deps)");
            return;
        }
    }
    // Once it has started whole, it runs the command it is given: what comes before may go unmanaged.
    const QString started = m_folder.filePath(QStringLiteral("openbox-started"));
    // openbox runs touch on the marker file only once its start-up has finished, so the file shows
    // that openbox is fully up.
    startOnIt(m_windowManager, QStringLiteral("openbox"),
              {QStringLiteral("--sm-disable"), QStringLiteral("--startup"), QStringLiteral("touch ") + started});
    // The desktop counts as ready only when the root window names a supporting window manager and
    // the marker file exists; both are polled for up to 20 s.
    if (!QTest::qWaitFor([&] { return hasWindowManager() && QFile::exists(started); }, 20000)) {
        m_error = QStringLiteral("openbox did not come up");
        return;
    }
    // picom starts only after openbox is ready; /dev/null as its config keeps out any config file
    // of the user.
    startOnIt(m_compositor, QStringLiteral("picom"),
              {QStringLiteral("--backend"), QStringLiteral("xrender"), QStringLiteral("--config"), QStringLiteral("/dev/null")});
    // picom counts as up once it owns the compositing-manager selection that isComposited()
    // checks.
    if (!QTest::qWaitFor([&] { return isComposited(); }, 20000))
        m_error = QStringLiteral("picom did not come up");
}

PrivateDesktop::~PrivateDesktop()
{
    // Processes are stopped in the reverse of their start order.
    stopProcess(m_compositor);
    stopProcess(m_windowManager);
    if (m_display)
        XCloseDisplay(m_display);
}

void PrivateDesktop::startOnIt(QProcess &process, const QString &program, const QStringList &arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // DISPLAY points the child at the private server instead of the user's; its standard output
    // and error are discarded.
    environment.insert(QStringLiteral("DISPLAY"), name());
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments);
}

bool PrivateDesktop::isComposited() const
{
    // The compositing-manager selection is per screen, e.g. _NET_WM_CM_S0 on screen 0; any owner
    // means a compositor runs.
    const QByteArray selection = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(m_display));
    return XGetSelectionOwner(m_display, XInternAtom(m_display, selection.constData(), xlib::False)) != xlib::None;
}

bool PrivateDesktop::hasWindowManager() const
{
    const Atom check = XInternAtom(m_display, "_NET_SUPPORTING_WM_CHECK", xlib::False);
    Atom type = xlib::None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char *data = nullptr;
    // Reads at most one item of _NET_SUPPORTING_WM_CHECK from the root window, so count is 1 only
    // when a window manager has set it.
    XGetWindowProperty(m_display, DefaultRootWindow(m_display), check, 0, 1, xlib::False, XA_WINDOW, &type, &format,
                       &count, &remaining, &data);
    if (data)
        XFree(data);
    return count == 1;
}

} // namespace murvane::test
