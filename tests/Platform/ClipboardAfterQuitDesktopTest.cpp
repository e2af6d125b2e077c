// The clipboard the app owns at quit outlives it: the desktop's clipboard manager is asked to save
// it, and where none runs or it never confirms, a keeper process takes it over; either way the app
// lets go in time, so Qt asks nobody anything as it ends. A password manager's secret is let go
// instead. The last case quits a process of its own (this test, started again) beside a manager
// that never answers.
#include "Platform/Clipboard/SystemPasteboard.h"
#include "Platform/X11/XlibIncludes.h"
#include "testlib/DesktopCommands.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <unistd.h>

using namespace murvane;
using namespace std::chrono_literals;

namespace {

const QByteArray childFlag = "--own-the-clipboard";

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

// Whether the board (this process) holds the selection, as the desktop says now.
bool owns(const SystemPasteboard &board, PasteboardSelection selection = PasteboardSelection::clipboard)
{
    return board.holdsOwnWrite(selection);
}

// Hands the clipboard on and reports how long it took; the event loop turns meanwhile.
qint64 keepAfterQuit(SystemPasteboard &board, std::chrono::milliseconds limit)
{
    QElapsedTimer took;
    took.start();
    QObject context;
    bool done = false;
    board.keepAfterQuit(limit, &context, [&done] { done = true; });
    return QTest::qWaitFor([&done] { return done; }, 5000) ? took.elapsed() : -1;
}

// A window owning CLIPBOARD_MANAGER that never answers, as a manager that copies the clipboard by
// itself but ignores SAVE_TARGETS does.
class SilentManager {
public:
    SilentManager()
    {
        m_display = XOpenDisplay(nullptr);
        if (!m_display)
            return;
        m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(m_display, XInternAtom(m_display, "CLIPBOARD_MANAGER", 0), m_window, 0);
        XSync(m_display, 0);
    }
    ~SilentManager()
    {
        if (!m_display)
            return;
        XDestroyWindow(m_display, m_window);
        XCloseDisplay(m_display);
    }
    bool isValid() const { return m_display != nullptr; }

private:
    Display *m_display = nullptr;
    Window m_window = 0;
};

// The other process: owns the clipboard with `text`, and on SIGTERM hands it on and ends, as the
// app does.
int ownTheClipboard(int argc, char **argv, const QString &text)
{
    QGuiApplication application(argc, argv);
    static int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return 3;
    std::signal(SIGTERM, [](int) { [[maybe_unused]] const auto written = ::write(pipeEnds[1], "q", 1); });
    SystemPasteboard board;
    board.writeString(PasteboardSelection::clipboard, text);
    if (!QTest::qWaitFor([&board] { return owns(board); }, 5000))
        return 4;
    QSocketNotifier quit(pipeEnds[0], QSocketNotifier::Read);
    QObject::connect(&quit, &QSocketNotifier::activated, &application, [&quit, &board, &application] {
        quit.setEnabled(false);
        board.keepAfterQuit(1200ms, &application, [] { QCoreApplication::quit(); });
    });
    std::printf("ready\n");
    std::fflush(stdout);
    return application.exec();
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
        board.writeString(PasteboardSelection::primary, QStringLiteral("selected"));
        QTRY_VERIFY(owns(board));

        QVERIFY(keepAfterQuit(board, 1200ms) >= 0);
        QVERIFY(!owns(board)); // handed over before the app would go
        QVERIFY(!owns(board, PasteboardSelection::primary)); // PRIMARY goes with the app
        QCOMPARE(QString::fromUtf8(clipboardText()), QStringLiteral("kept after quit \u00e9"));

        // Another program takes the clipboard: the keeper gives way.
        board.writeString(PasteboardSelection::clipboard, QStringLiteral("next"));
        QTRY_VERIFY(owns(board));
        QCOMPARE(clipboardText(), QByteArray("next"));
        board.clear(PasteboardSelection::clipboard);
    }

    // A quit while a paste still holds the clipboard hands on what the user had there, not the
    // paste's text (nothing, when the user had nothing).
    void aPasteStillHoldingTheClipboardHandsOnTheUsers_data()
    {
        QTest::addColumn<QByteArray>("users");
        QTest::newRow("the user's text") << QByteArray("what the user copied");
        QTest::newRow("nothing") << QByteArray();
    }
    void aPasteStillHoldingTheClipboardHandsOnTheUsers()
    {
        QFETCH(QByteArray, users);
        SystemPasteboard board;
        board.writeStringSeeingReads(PasteboardSelection::clipboard, QStringLiteral("dictated"), [](const PasteboardWriting::Read &) {});
        QList<PasteboardItem> items;
        if (!users.isEmpty())
            items.append(PasteboardItem{{QStringLiteral("text/plain"), users}});
        board.lendClipboard(items);
        QTRY_VERIFY(owns(board));

        QVERIFY(keepAfterQuit(board, 1200ms) >= 0);
        QVERIFY(!owns(board));
        QCOMPARE(clipboardText(), users);
        board.clear(PasteboardSelection::clipboard);
    }

    // A manager that never confirms is not waited for past the limit: the keeper serves the text.
    void aManagerThatNeverAnswersIsNotWaitedFor()
    {
        SilentManager manager;
        QVERIFY(manager.isValid());
        SystemPasteboard board;
        board.writeString(PasteboardSelection::clipboard, QStringLiteral("for the manager"));
        QTRY_VERIFY(owns(board));

        const qint64 took = keepAfterQuit(board, 1000ms);
        QVERIFY(took >= 0);
        QVERIFY2(took < 1500, qPrintable(QStringLiteral("took %1 ms").arg(took)));
        QVERIFY(!owns(board));
        QCOMPARE(clipboardText(), QByteArray("for the manager"));
        board.clear(PasteboardSelection::clipboard);
    }

    // A password manager's secret the app put back after a paste is not kept after it quits.
    void aPasswordManagersSecretIsLetGo()
    {
        SystemPasteboard board;
        board.write(PasteboardSelection::clipboard, {{{QStringLiteral("text/plain"), QByteArray("hunter2")},
                                                      {QStringLiteral("x-kde-passwordManagerHint"), QByteArray("secret")}}});
        QTRY_VERIFY(owns(board));
        QVERIFY(keepAfterQuit(board, 1200ms) >= 0);
        QVERIFY(!owns(board));
        QTest::qWait(300); // a keeper, had one been started, would hold it by now
        QVERIFY(!clipboardText().contains("hunter2"));
    }

    // The whole process ends within 2 s beside a manager that never answers (Qt itself would wait
    // 5 s for it as the application ends), and the text is still on the clipboard afterwards.
    void aQuittingProcessEndsInTimeAndTheTextStays()
    {
        SilentManager manager;
        QVERIFY(manager.isValid());
        QProcess owner;
        owner.setProgram(QCoreApplication::applicationFilePath());
        owner.setArguments({QString::fromLatin1(childFlag), QStringLiteral("dictated before quit")});
        owner.start();
        QVERIFY(owner.waitForStarted(5000));
        QVERIFY(QTest::qWaitFor([&owner] { return owner.canReadLine(); }, 20000));
        QCOMPARE(owner.readLine().trimmed(), QByteArray("ready"));

        QElapsedTimer quit;
        quit.start();
        ::kill(pid_t(owner.processId()), SIGTERM);
        QVERIFY(owner.waitForFinished(10000));
        const qint64 quitMs = quit.elapsed();
        QCOMPARE(owner.exitStatus(), QProcess::NormalExit);
        QCOMPARE(owner.exitCode(), 0);
        QVERIFY2(quitMs < 2000, qPrintable(QStringLiteral("ended %1 ms after SIGTERM").arg(quitMs)));
        QCOMPARE(clipboardText(), QByteArray("dictated before quit"));
    }
};

int main(int argc, char **argv)
{
    // The build runs every test offscreen; the clipboard needs the real display.
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    if (argc == 3 && QByteArray(argv[1]) == childFlag)
        return ownTheClipboard(argc, argv, QString::fromUtf8(argv[2]));
    QGuiApplication app(argc, argv);
    ClipboardAfterQuitDesktopTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ClipboardAfterQuitDesktopTest.moc"
