// The overlay and the paste under i3, which makes any window it manages the active one, whatever
// the window says about focus: while the overlay shows over an editor the editor stays the active
// window with the keyboard focus, the overlay stays above it, and a terminal in front gets its
// paste. i3 runs on an X server of the test's own (the shared desktop has its window manager).
// Needs Xvfb, i3 (Debian's i3-wm), xdotool and xterm, and fails without them.

#include "Injection/TextPaster.h"
#include "Overlay/OverlayModel.h"
#include "Overlay/OverlayPanel.h"
#include "Platform/Clipboard/SystemPasteboard.h"
#include "Platform/X11/X11PasteKeyPoster.h"
#include "Platform/X11/XlibIncludes.h"
#include "testlib/DesktopCommands.h"
#include "testlib/PrivateXServer.h"
#include "testlib/TempHome.h"
#include "testlib/TextWindowProcess.h"

#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTest>

#include <cstdio>

using namespace murvane;

namespace {

// The bare minimum i3 needs, and nothing it would start (no bar, no status line).
const QByteArray i3Config = "# i3 config file (v4)\n"
                            "font pango:monospace 8\n"
                            "focus_on_window_activation focus\n";

QString windowId(unsigned long window)
{
    return QString::number(window);
}

QByteArray fileText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class I3DesktopTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempHome> m_home;
    QProcess m_i3;
    Display *m_display = nullptr;
    std::unique_ptr<test::TextWindowProcess> m_editor;
    QString m_editorWindow;
    QQmlEngine m_engine;
    OverlayModel m_model;
    std::unique_ptr<OverlayPanel> m_overlay;
    QString m_overlayWindow;

    QString inputFocus() const
    {
        Window focus = xlib::None;
        int revert = 0;
        XGetInputFocus(m_display, &focus, &revert);
        return windowId(focus);
    }

    // The window drawn above every other: the last child of the root.
    QString topmostWindow() const
    {
        Window root = xlib::None, parent = xlib::None;
        Window *children = nullptr;
        unsigned int count = 0;
        QString top;
        if (XQueryTree(m_display, DefaultRootWindow(m_display), &root, &parent, &children, &count) && count > 0)
            top = windowId(children[count - 1]);
        if (children)
            XFree(children);
        return top;
    }

    // Over a few turns of the window manager: the editor keeps being the active window, the overlay
    // never holds the keyboard focus, and stays on top.
    void verifyTheEditorKeepsTheFocus()
    {
        for (int i = 0; i < 8; ++i) {
            QTest::qWait(100);
            QCOMPARE(test::activeWindow(), m_editorWindow);
            QVERIFY(inputFocus() != m_overlayWindow);
            QCOMPARE(topmostWindow(), m_overlayWindow);
        }
        QVERIFY(!m_overlay->window()->isActive());
    }

private slots:
    void initTestCase()
    {
        for (const QString &tool : {QStringLiteral("i3"), QStringLiteral("xdotool"), QStringLiteral("xterm")})
            QVERIFY2(!QStandardPaths::findExecutable(tool).isEmpty(),
                     qPrintable(tool + QStringLiteral(" is not installed (scripts/install-deps)")));
        QVERIFY2(!test::TextWindowProcess::program().isEmpty(), "MURVANE_TEXT_WINDOW is not set");
        m_home = std::make_unique<test::TempHome>();
        m_display = XOpenDisplay(nullptr);
        QVERIFY(m_display);

        const QString config = m_home->path() + QStringLiteral("/i3-config");
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(i3Config);
        file.close();
        m_i3.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_i3.setStandardOutputFile(QProcess::nullDevice());
        m_i3.start(QStringLiteral("i3"), {QStringLiteral("-c"), config});
        QVERIFY(m_i3.waitForStarted(5000));
        // i3 is ready once it announces itself to EWMH clients.
        const Atom check = XInternAtom(m_display, "_NET_SUPPORTING_WM_CHECK", xlib::False);
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         Atom type = xlib::None;
                         int format = 0;
                         unsigned long count = 0, remaining = 0;
                         unsigned char *data = nullptr;
                         XGetWindowProperty(m_display, DefaultRootWindow(m_display), check, 0, 1, xlib::False,
                                            AnyPropertyType, &type, &format, &count, &remaining, &data);
                         if (data)
                             XFree(data);
                         return count == 1 || m_i3.state() == QProcess::NotRunning;
                     },
                     10000)
                     && m_i3.state() == QProcess::Running,
                 "i3 did not start");

        m_editor = std::make_unique<test::TextWindowProcess>();
        QVERIFY(m_editor->start());
        m_editorWindow = test::activeWindow();
        QVERIFY(!m_editorWindow.isEmpty());

        m_model.setState(OverlayState::recording);
        m_model.setLevel(0.5);
        m_model.setCaption(QStringLiteral("a take under way"));
        m_overlay = std::make_unique<OverlayPanel>(m_engine, m_model, nullptr);
        QVERIFY2(m_overlay->loadError().isEmpty(), qPrintable(m_overlay->loadError()));
    }

    void cleanupTestCase()
    {
        m_overlay.reset();
        m_editor.reset();
        test::stopProcess(m_i3);
        if (m_display)
            XCloseDisplay(m_display);
        m_home.reset();
    }

    // The overlay shows at the bottom of the screen over the editor, which keeps the focus and every
    // key typed meanwhile; activating the editor again does not bury the overlay.
    void theEditorStaysTheActiveWindow()
    {
        m_overlay->orderFront();
        QQuickWindow *window = m_overlay->window();
        QTRY_VERIFY_WITH_TIMEOUT(!m_overlay->isPreparing() && window->isExposed(), 60000);
        m_overlayWindow = windowId(window->winId());
        const QRect screen = window->screen()->availableGeometry();
        QCOMPARE(window->geometry().bottom(), screen.bottom() - OverlayPanel::bottomMargin);
        verifyTheEditorKeepsTheFocus();

        QVERIFY(test::typeText(QStringLiteral("typed during the take"), 15));
        QTRY_COMPARE_WITH_TIMEOUT(m_editor->fieldText(), QStringLiteral("typed during the take"), 10000);
        QVERIFY(test::activateWindow(m_editorWindow));
        verifyTheEditorKeepsTheFocus();
        m_overlay->orderOut();
    }

    // A terminal in front while the overlay shows: the paste reads the terminal (xterm pastes
    // PRIMARY with Shift+Insert) and its text arrives there.
    void aTerminalGetsItsPaste()
    {
        const QString typed = m_home->path() + QStringLiteral("/typed-xterm");
        QProcess xterm;
        xterm.setStandardOutputFile(QProcess::nullDevice());
        xterm.setStandardErrorFile(QProcess::nullDevice());
        xterm.start(QStringLiteral("xterm"), {"-title", "murvane-xterm", "-e", "sh", "-c",
                                             "stty -icanon -echo; cat > \"$0\"", typed});
        QVERIFY(xterm.waitForStarted(5000));
        const std::optional<QString> terminalWindow
            = test::runCommand(QStringLiteral("xdotool"), {"search", "--sync", "--name", "murvane-xterm"});
        QVERIFY(terminalWindow);
        QVERIFY(test::activateWindow(*terminalWindow));

        m_overlay->orderFront();
        QTRY_VERIFY_WITH_TIMEOUT(!m_overlay->isPreparing() && m_overlay->window()->isExposed(), 60000);
        QTest::qWait(300);
        QCOMPARE(test::activeWindow(), *terminalWindow);

        TextPaster paster(std::make_shared<SystemPasteboard>(), std::make_shared<X11PasteKeyPoster>());
        QCOMPARE(paster.paste(QStringLiteral("dictated into the terminal")), PasteOutcome::pasting);
        QTRY_COMPARE_WITH_TIMEOUT(fileText(typed), QByteArrayLiteral("dictated into the terminal"), 10000);
        QTRY_VERIFY(!paster.isPasting());
        m_overlay->orderOut();
        test::stopProcess(xterm);
    }
};

// i3 takes an X server of the test's own, which Qt must connect to from the start.
int main(int argc, char **argv)
{
    test::PrivateXServer server;
    if (!server.isRunning()) {
        std::fprintf(stderr, "%s\n", qPrintable(server.error()));
        return 1;
    }
    qputenv("DISPLAY", server.displayName());
    QGuiApplication app(argc, argv);
    I3DesktopTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "I3DesktopTest.moc"
#include "Views/LinkedModules.h"
