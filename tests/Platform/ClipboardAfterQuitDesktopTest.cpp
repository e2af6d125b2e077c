// The clipboard the app owns at quit outlives it: without a clipboard manager a keeper process
// takes it over; with one, it is left for Qt to hand to the manager as the application ends.
#include "Platform/Clipboard/SystemPasteboard.h"
#include "Platform/X11/XlibIncludes.h"
#include "testlib/DesktopCommands.h"

#include <QClipboard>
#include <QEventLoop>
#include <QGuiApplication>
#include <QProcess>
#include <QTest>
#include <QTimer>

using namespace murvane;

namespace {

// What xclip reads from the clipboard, with this thread's events going (we may be the owner).
QByteArray clipboardText()
{
    QProcess process;
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    process.start(QStringLiteral("xclip"), {"-o", "-selection", "clipboard"});
    loop.exec();
    if (process.state() != QProcess::NotRunning) {
        test::stopProcess(process);
        return {};
    }
    return process.readAllStandardOutput();
}

bool ownsClipboard()
{
    return QGuiApplication::clipboard()->ownsClipboard();
}

} // namespace

class ClipboardAfterQuitDesktopTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        const QString problem = test::desktopSessionProblem();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    }

    void withoutAManagerAKeeperServesIt()
    {
        SystemPasteboard board;
        board.writeString(PasteboardSelection::clipboard, QStringLiteral("kept after quit \u00e9"));
        QTRY_VERIFY(ownsClipboard());

        board.keepAfterQuit();
        QVERIFY(!ownsClipboard()); // handed over before the app would go
        QCOMPARE(QString::fromUtf8(clipboardText()), QStringLiteral("kept after quit \u00e9"));

        // Another program takes the clipboard: the keeper gives way.
        board.writeString(PasteboardSelection::clipboard, QStringLiteral("next"));
        QTRY_VERIFY(ownsClipboard());
        QCOMPARE(clipboardText(), QByteArray("next"));
    }

    void aRunningManagerIsLeftToQt()
    {
        // A window owning CLIPBOARD_MANAGER stands for the desktop's manager.
        Display *display = XOpenDisplay(nullptr);
        QVERIFY(display);
        const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(display, XInternAtom(display, "CLIPBOARD_MANAGER", 0), window, 0);
        XSync(display, 0);

        SystemPasteboard board;
        board.writeString(PasteboardSelection::clipboard, QStringLiteral("for the manager"));
        QTRY_VERIFY(ownsClipboard());
        board.keepAfterQuit();
        QVERIFY(ownsClipboard()); // no keeper: the manager asks for it as the application ends
        board.clear(PasteboardSelection::clipboard);

        XDestroyWindow(display, window);
        XCloseDisplay(display);
    }
};

int main(int argc, char **argv)
{
    // The build runs every test offscreen; the clipboard needs the real display.
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    ClipboardAfterQuitDesktopTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ClipboardAfterQuitDesktopTest.moc"
