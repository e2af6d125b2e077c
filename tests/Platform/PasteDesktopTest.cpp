// Delivery into a real X11 text field of another process: the text lands at the cursor, the
// clipboard comes back as it was (also past a clipboard manager, and without waiting on an owner
// that never answers), a copy made meanwhile survives, xterm gets it through PRIMARY, and the
// spacing between two dictations follows real clicks and application switches. Runs under
// scripts/desktop-session.

#include "App/TranscriptionPipeline.h"
#include "Injection/PasteContinuity.h"
#include "Injection/PasteContinuityObservers.h"
#include "Injection/TextPaster.h"
#include "Platform/Clipboard/SystemPasteboard.h"
#include "Platform/X11/X11ActiveWindow.h"
#include "Platform/X11/X11MouseMonitor.h"
#include "Platform/X11/X11PasteKeyPoster.h"
#include "Platform/X11/XlibIncludes.h"
#include "testlib/FakeKeyPoster.h"
#include "testlib/TempHome.h"
#include "testlib/TextWindowProcess.h"
#include "testlib/X11ClipboardPrograms.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <QScopeGuard>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <thread>

using namespace murvane;
using namespace std::chrono_literals;

namespace {

// Runs a command without blocking our event loop: we may own the clipboard it reads.
QByteArray runCommand(const QString &program, const QStringList &arguments, int timeoutMs = 5000)
{
    QProcess process;
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    process.start(program, arguments);
    loop.exec();
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(1000);
        return {};
    }
    return process.readAllStandardOutput();
}

QByteArray clipboardData(const QString &target, const QString &selection = QStringLiteral("clipboard"))
{
    return runCommand(QStringLiteral("xclip"), {"-o", "-selection", selection, "-t", target});
}

// A process the test started, stopped by its pid when the test ends.
struct Helper {
    QProcess process;
    explicit Helper(const QString &program, const QStringList &arguments)
    {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(program, arguments);
        process.waitForStarted(5000);
    }
    ~Helper()
    {
        process.terminate();
        if (!process.waitForFinished(3000)) {
            process.kill();
            process.waitForFinished(3000);
        }
    }
};

// Takes the CLIPBOARD on a connection of its own and never answers a request for it.
struct SilentClipboardOwner {
    Display *display = XOpenDisplay(nullptr);
    SilentClipboardOwner()
    {
        const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", 0), window, CurrentTime);
        XSync(display, 0);
    }
    ~SilentClipboardOwner() { XCloseDisplay(display); }
};

// The clipboard's MIME-typed targets (the X11 bookkeeping targets left out).
QStringList clipboardTypes()
{
    QStringList types;
    for (const QByteArray &line : clipboardData(QStringLiteral("TARGETS")).split('\n')) {
        const QString target = QString::fromUtf8(line).trimmed();
        if (target.contains(QLatin1Char('/')))
            types.append(target);
    }
    types.sort();
    return types;
}

void xdotool(const QStringList &arguments)
{
    runCommand(QStringLiteral("xdotool"), arguments);
}

// A program of the test's own on the display (one X client): a window a chord can be said to go to,
// and reads of CLIPBOARD made through another window of its own, off the main thread, which must
// stay free to answer them.
struct TargetClient {
    Display *display = XOpenDisplay(nullptr);
    Window chordWindow = 0;
    Window readWindow = 0;
    TargetClient()
    {
        if (!display)
            return;
        chordWindow = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
        readWindow = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        XSync(display, 0);
    }
    ~TargetClient()
    {
        if (display)
            XCloseDisplay(display);
    }
    // Asks for the text and is gone before any answer can come (its window destroyed with the
    // server held, so nobody answers in between), as a program that gave up waiting.
    void askAndGo()
    {
        XGrabServer(display);
        XConvertSelection(display, XInternAtom(display, "CLIPBOARD", 0), XInternAtom(display, "UTF8_STRING", 0),
                          XInternAtom(display, "TARGET_CLIENT_READ", 0), readWindow, CurrentTime);
        XDestroyWindow(display, readWindow);
        XUngrabServer(display);
        readWindow = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        XSync(display, 0);
    }
    // The clipboard's data of that type as this program gets it; empty when refused or not
    // answered in 5 s (as Qt's programs wait).
    QByteArray readClipboard(const char *type = "UTF8_STRING")
    {
        const Atom clipboard = XInternAtom(display, "CLIPBOARD", 0);
        const Atom utf8 = XInternAtom(display, type, 0);
        const Atom property = XInternAtom(display, "TARGET_CLIENT_READ", 0);
        XConvertSelection(display, clipboard, utf8, property, readWindow, CurrentTime);
        XFlush(display);
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 5000) {
            XEvent event;
            if (XCheckTypedWindowEvent(display, readWindow, SelectionNotify, &event)) {
                if (event.xselection.property == 0)
                    return {};
                Atom type = 0;
                int format = 0;
                unsigned long count = 0, after = 0;
                unsigned char *data = nullptr;
                XGetWindowProperty(display, readWindow, property, 0, 1 << 20, 1, AnyPropertyType, &type, &format,
                                   &count, &after, &data);
                const QByteArray text(reinterpret_cast<const char *>(data), int(count));
                if (data)
                    XFree(data);
                return text;
            }
            QThread::msleep(5);
        }
        return {};
    }
};

using test::SlowClipboardOwner;

// The real board, with the main thread held up for a while after each read it starts: a paste's
// restore on a loaded machine, where this thread cannot answer a request for its own clipboard.
class HeldUpBoard final : public PasteboardWriting {
public:
    explicit HeldUpBoard(std::shared_ptr<PasteboardWriting> inner) : m_inner(std::move(inner)) {}
    void read(PasteboardSelection selection, ReadScope scope, QObject *context, ReadDone done) override
    {
        m_inner->read(selection, scope, context, std::move(done));
        if (heldUp)
            QThread::msleep(500);
    }
    bool holdsOwnWrite(PasteboardSelection selection) const override
    {
        const bool holds = m_inner->holdsOwnWrite(selection);
        if (heldUp)
            QThread::msleep(500);
        return holds;
    }
    void write(PasteboardSelection selection, const QList<PasteboardItem> &items) override { m_inner->write(selection, items); }
    void writeString(PasteboardSelection selection, const QString &text) override { m_inner->writeString(selection, text); }
    void clear(PasteboardSelection selection) override { m_inner->clear(selection); }
    bool writeStringSeeingReads(PasteboardSelection selection, const QString &text, ReadSeen read) override
    {
        return m_inner->writeStringSeeingReads(selection, text, std::move(read));
    }
    bool sameClient(quint64 window, quint64 other) const override { return m_inner->sameClient(window, other); }
    void lendClipboard(std::optional<QList<PasteboardItem>> usersItems) override { m_inner->lendClipboard(usersItems); }

    bool heldUp = false;

private:
    std::shared_ptr<PasteboardWriting> m_inner;
};

// Wraps the real poster to time each chord.
class TimedPoster final : public PasteKeyPosting {
public:
    explicit TimedPoster(std::shared_ptr<PasteKeyPosting> inner) : m_inner(std::move(inner)) {}
    PasteRoute route() override { return m_inner->route(); }
    PasteboardSelection pasteSelection() override { return m_inner->pasteSelection(); }
    bool postPasteChord() override
    {
        postedAtNs.append(clock.nsecsElapsed());
        if (onPost)
            onPost();
        return m_inner->postPasteChord();
    }
    std::optional<quint64> chordTarget() const override { return m_inner->chordTarget(); }

    QElapsedTimer clock;
    QList<qint64> postedAtNs;
    std::function<void()> onPost;

private:
    std::shared_ptr<PasteKeyPosting> m_inner;
};

} // namespace

class PasteDesktopTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempHome> m_home;
    std::shared_ptr<SystemPasteboard> m_board;
    std::shared_ptr<TimedPoster> m_poster;
    std::shared_ptr<TextPaster> m_paster;
    std::shared_ptr<PasteContinuity> m_continuity;
    std::shared_ptr<X11ActiveWindow> m_activeWindow;
    std::unique_ptr<PasteContinuityObservers> m_observers;
    std::unique_ptr<test::TextWindowProcess> m_window;

    PipelineResult deliver(const QString &text, TextPasting *paster = nullptr)
    {
        std::shared_ptr<TextPasting> target = m_paster;
        if (paster)
            target = std::shared_ptr<TextPasting>(std::shared_ptr<TextPasting>{}, paster);
        TranscriptionPipeline pipeline(target, m_continuity,
                                       [](const QString &, const std::optional<QString> &) {});
        return pipeline.deliver(text, text, [] { return false; });
    }

    // Brings the helper's window to the front with its plain field focused.
    bool activate(test::TextWindowProcess &window)
    {
        window.send(QStringLiteral("activate"));
        window.send(QStringLiteral("focus"), QStringLiteral("field"));
        return QTest::qWaitFor([&] {
            const auto app = m_activeWindow->frontmostApplication();
            return app && app->pid == window.pid();
        }, 5000);
    }

    // A real xterm in front, whose input is written to `typedPath` as it arrives.
    std::unique_ptr<Helper> startXterm(const QString &typedPath)
    {
        auto xterm = std::make_unique<Helper>(
            QStringLiteral("xterm"),
            QStringList{"-title", "murvane-xterm", "-e", "sh", "-c", "stty -icanon -echo; cat > \"$0\"", typedPath});
        if (xterm->process.state() != QProcess::Running)
            return nullptr;
        xdotool({"search", "--sync", "--name", "murvane-xterm", "windowactivate", "--sync"});
        if (!QTest::qWaitFor([&] {
                const auto app = m_activeWindow->frontmostApplication();
                return app && app->pid == xterm->process.processId();
            }, 5000))
            return nullptr;
        return xterm;
    }

    static QByteArray fileText(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The user's own text on the clipboard, copied in the text window.
    void userCopied(const QString &text)
    {
        m_window->send(QStringLiteral("copy-text"), {}, text);
        QTRY_COMPARE(clipboardData(QStringLiteral("UTF8_STRING")), text.toUtf8());
    }

    // Sets CLIPBOARD through the text window and PRIMARY through xclip, as plain X clients do.
    void copyOldContents()
    {
        m_window->send(QStringLiteral("copy-text"), {}, QStringLiteral("old copy"));
        QTRY_COMPARE(clipboardData(QStringLiteral("UTF8_STRING")), QByteArrayLiteral("old copy"));
        runCommand(QStringLiteral("sh"), {"-c", "printf 'old selection' | xclip -selection primary"});
        QTRY_COMPARE(clipboardData(QStringLiteral("UTF8_STRING"), QStringLiteral("primary")),
                     QByteArrayLiteral("old selection"));
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X display: run under scripts/desktop-session");
        if (test::TextWindowProcess::program().isEmpty())
            QSKIP("MURVANE_TEXT_WINDOW is not set (run through ctest)");
        m_home = std::make_unique<test::TempHome>();

        m_board = std::make_shared<SystemPasteboard>();
        auto x11Poster = std::make_shared<X11PasteKeyPoster>();
        QVERIFY(x11Poster->canPostEvents());
        m_poster = std::make_shared<TimedPoster>(x11Poster);
        m_paster = std::make_shared<TextPaster>(m_board, m_poster);
        m_continuity = std::make_shared<PasteContinuity>();
        m_activeWindow = std::make_shared<X11ActiveWindow>();
        m_observers = std::make_unique<PasteContinuityObservers>(m_continuity, std::make_shared<X11MouseMonitor>(),
                                                                 m_activeWindow);
        QVERIFY(m_observers->install());

        m_window = std::make_unique<test::TextWindowProcess>();
        QVERIFY(m_window->start());
    }

    void init()
    {
        QVERIFY(activate(*m_window));
        m_window->send(QStringLiteral("set"), QStringLiteral("field"), QStringLiteral(""));
        QTRY_COMPARE(m_window->fieldText(), QString());
        m_continuity->clear();
    }

    // A window that takes the chord without reading the text holds the paste for the read's bound.
    void cleanup() { QTRY_VERIFY_WITH_TIMEOUT(!m_paster->isPasting(), 10000); }

    void pastesAtTheCursorAndRestoresTheClipboard()
    {
        m_window->send(QStringLiteral("set"), QStringLiteral("field"), QStringLiteral("Note: "));
        m_window->send(QStringLiteral("copy-text-image"), {}, QStringLiteral("before copy"));
        QTRY_VERIFY(clipboardTypes().contains(QStringLiteral("image/png")));
        const QStringList typesBefore = clipboardTypes();
        QMap<QString, QByteArray> before;
        for (const QString &type : typesBefore) {
            // Qt's ICO writer leaves padding unset, so the owner's own answers vary: not comparable.
            const QByteArray data = clipboardData(type);
            if (data == clipboardData(type))
                before.insert(type, data);
        }
        QCOMPARE(before.value(QStringLiteral("text/plain")), QByteArrayLiteral("before copy"));
        QVERIFY(before.contains(QStringLiteral("image/png")));

        QCOMPARE(deliver(QStringLiteral("hello world")), PipelineResult::pasted(QStringLiteral("hello world")));
        QTRY_COMPARE(m_window->fieldText(), QStringLiteral("Note: hello world"));
        QTRY_VERIFY(!m_paster->isPasting());

        // Every type the owner offered is offered again with the same bytes (Qt's internal image
        // type, which it synthesises itself, aside).
        const QStringList typesAfter = clipboardTypes();
        for (const QString &type : typesBefore) {
            if (type == QLatin1String("application/x-qt-image"))
                continue;
            // Qt's icon writers leave padding unset: even two equal reads may be chance.
            const bool icon = type == QLatin1String("image/ico") || type == QLatin1String("image/cur");
            QVERIFY2(typesAfter.contains(type), qPrintable(type));
            if (before.contains(type) && !icon)
                QVERIFY2(clipboardData(type) == before.value(type), qPrintable(type));
        }
    }

    void keepsWhatWasCopiedDuringThePaste()
    {
        // A restore long after the target's read keeps the test's copy inside the window on a slow machine.
        TextPaster slowPaster(m_board, m_poster, TextPaster::Timings{20ms, 1000ms, 1000ms});
        m_window->send(QStringLiteral("copy-text"), {}, QStringLiteral("old copy"));
        QTRY_COMPARE(clipboardData(QStringLiteral("text/plain")), QByteArrayLiteral("old copy"));

        deliver(QStringLiteral("dictated"), &slowPaster);
        QTRY_COMPARE(m_window->fieldText(), QStringLiteral("dictated"));
        m_window->send(QStringLiteral("copy-text"), {}, QStringLiteral("copied meanwhile"));
        QTRY_VERIFY_WITH_TIMEOUT(!slowPaster.isPasting(), 5000);

        QCOMPARE(clipboardData(QStringLiteral("text/plain")), QByteArrayLiteral("copied meanwhile"));
    }

    // A target slow to read (a loaded machine) still gets the text: the clipboard is put back
    // after its read, not at a fixed time; asking only for the list of types is no read. The bound
    // is far off, so the restore can only have come from the read being seen.
    void restoresOnlyAfterALateRead()
    {
        m_window->send(QStringLiteral("copy-text"), {}, QStringLiteral("old copy"));
        QTRY_COMPARE(clipboardData(QStringLiteral("UTF8_STRING")), QByteArrayLiteral("old copy"));
        auto target = std::make_shared<test::FakeKeyPoster>();
        TextPaster paster(m_board, target, TextPaster::Timings{20ms, 60s, 100ms});
        QByteArray types;
        QByteArray read;
        target->onChord = [&] {
            QTimer::singleShot(300ms, [&] { types = clipboardData(QStringLiteral("TARGETS")); });
            QTimer::singleShot(900ms, [&] { read = clipboardData(QStringLiteral("UTF8_STRING")); });
        };

        QCOMPARE(paster.paste(QStringLiteral("dictated")), PasteOutcome::pasting);
        QTRY_VERIFY_WITH_TIMEOUT(!read.isEmpty(), 10000);
        QVERIFY(types.contains("UTF8_STRING"));
        QCOMPARE(read, QByteArrayLiteral("dictated"));
        QTRY_VERIFY_WITH_TIMEOUT(!paster.isPasting(), 10000);
        QCOMPARE(clipboardData(QStringLiteral("UTF8_STRING")), QByteArrayLiteral("old copy"));
    }

    // Only the read of the program whose window got the chord counts: a read by another (a
    // clipboard manager, the compositor's bridge; here xclip) before the target's brings nothing
    // back early. A target that reads late still gets the text and the user's clipboard comes back
    // after; one that never reads leaves the text on the clipboard, and the owner is told.
    void countsOnlyTheReadOfTheChordsTarget_data()
    {
        QTest::addColumn<int>("targetReadsAfterMs"); // -1: never
        QTest::addColumn<bool>("asksForItsOwnTypeFirst"); // as GTK's text views do
        QTest::newRow("target reads after the other program") << 1500 << false;
        QTest::newRow("target asks for a type the text lacks, then for the text") << 1500 << true;
        QTest::newRow("target never reads") << -1 << false;
    }
    void countsOnlyTheReadOfTheChordsTarget()
    {
        QFETCH(int, targetReadsAfterMs);
        QFETCH(bool, asksForItsOwnTypeFirst);
        userCopied(QStringLiteral("old copy"));
        TargetClient target;
        QVERIFY(target.display);
        auto poster = std::make_shared<test::FakeKeyPoster>();
        poster->target = target.chordWindow;
        TextPaster paster(m_board, poster, TextPaster::Timings{20ms, 3000ms, 100ms});
        QStringList told;
        paster.setVerdictHandler([&told](const QString &text, PasteVerdict verdict) {
            if (verdict == PasteVerdict::notPasted)
                told.append(text);
        });
        QByteArray othersRead;
        QByteArray targetRead;
        std::unique_ptr<QThread> reader;
        poster->onChord = [&] {
            QTimer::singleShot(800ms, [&] { othersRead = clipboardData(QStringLiteral("UTF8_STRING")); });
            if (targetReadsAfterMs >= 0) {
                reader.reset(QThread::create([&] {
                    if (asksForItsOwnTypeFirst) {
                        QThread::msleep(200);
                        (void)target.readClipboard("GTK_TEXT_BUFFER_CONTENTS");
                    }
                    QThread::msleep(targetReadsAfterMs);
                    targetRead = target.readClipboard();
                }));
                reader->start();
            }
        };

        QCOMPARE(paster.paste(QStringLiteral("dictated")), PasteOutcome::pasting);
        QTRY_VERIFY_WITH_TIMEOUT(!paster.isPasting(), 10000);
        if (reader)
            QVERIFY(reader->wait(5000));

        QCOMPARE(othersRead, QByteArrayLiteral("dictated"));
        if (targetReadsAfterMs >= 0) {
            QCOMPARE(targetRead, QByteArrayLiteral("dictated"));
            QVERIFY(told.isEmpty());
            QCOMPARE(clipboardData(QStringLiteral("UTF8_STRING")), QByteArrayLiteral("old copy"));
        } else {
            QCOMPARE(told, QStringList{QStringLiteral("dictated")});
            QCOMPARE(clipboardData(QStringLiteral("UTF8_STRING")), QByteArrayLiteral("dictated"));
        }
    }

    // Our main thread held 7 s from the chord (a starved app), the target reading before the read's
    // bound, after it, after the text was said to be left on the clipboard, or gone before the
    // answer: what the paster says, what the target got and what the clipboard holds afterwards
    // agree with what happened.
    void theOutcomeIsWhatHappenedWhileTheMainThreadIsHeld_data()
    {
        QTest::addColumn<int>("targetReadsAfterMs"); // from the chord
        QTest::addColumn<bool>("goneBeforeTheAnswer");
        QTest::addColumn<QStringList>("said");
        QTest::newRow("read before the bound") << 1000 << false << QStringList();
        QTest::newRow("read after the bound, the thread still held") << 6500 << false << QStringList();
        QTest::newRow("read after the text was said to be left") << 9000 << false
                                                                 << QStringList{"left", "pasted after all"};
        QTest::newRow("the target gone before the answer") << 1000 << true << QStringList{"left"};
    }
    void theOutcomeIsWhatHappenedWhileTheMainThreadIsHeld()
    {
        QFETCH(int, targetReadsAfterMs);
        QFETCH(bool, goneBeforeTheAnswer);
        QFETCH(QStringList, said);
        userCopied(QStringLiteral("old copy"));
        TargetClient target;
        QVERIFY(target.display);
        auto poster = std::make_shared<test::FakeKeyPoster>();
        poster->target = target.chordWindow;
        TextPaster paster(m_board, poster, TextPaster::Timings{20ms, 6000ms, 250ms});
        QStringList told;
        paster.setVerdictHandler([&told](const QString &, PasteVerdict verdict) {
            if (verdict == PasteVerdict::notPasted)
                told.append(QStringLiteral("left"));
            else if (verdict == PasteVerdict::pastedAfterAll)
                told.append(QStringLiteral("pasted after all"));
        });
        QByteArray targetRead;
        std::unique_ptr<QThread> reader;
        poster->onChord = [&] {
            reader.reset(QThread::create([&] {
                QThread::msleep(targetReadsAfterMs);
                if (goneBeforeTheAnswer)
                    target.askAndGo();
                else
                    targetRead = target.readClipboard();
            }));
            reader->start();
            // Held once the chord is out and the bound runs.
            QTimer::singleShot(0, [] { QThread::msleep(7000); });
        };

        QCOMPARE(paster.paste(QStringLiteral("dictated")), PasteOutcome::pasting);
        QVERIFY(QTest::qWaitFor([&] { return !reader || reader->isFinished(); }, 20000));
        QTRY_VERIFY_WITH_TIMEOUT(!paster.isPasting() && told.size() >= said.size(), 10000);
        QTest::qWait(500);

        QCOMPARE(told, said);
        const bool pasted = !goneBeforeTheAnswer;
        QCOMPARE(targetRead, pasted ? QByteArrayLiteral("dictated") : QByteArray());
        QCOMPARE(clipboardData(QStringLiteral("UTF8_STRING")), pasted ? QByteArrayLiteral("old copy") : QByteArrayLiteral("dictated"));
    }

    // What comes back offers every type the user's clipboard offered, under the same names: a
    // program's text offered only as text/plain;charset=utf-8 and UTF8_STRING is read again by
    // xclip (which asks for UTF8_STRING) and by those that ask for the MIME type; X's Latin-1 name
    // and a program's private type come back as well.
    void theClipboardComesBackUnderItsOwnTypes_data()
    {
        QTest::addColumn<QList<QByteArray>>("types");
        QTest::newRow("a MIME text and UTF8_STRING") << QList<QByteArray>{"text/plain;charset=utf-8", "UTF8_STRING"};
        QTest::newRow("X's text names, HTML and a private type")
            << QList<QByteArray>{"STRING", "UTF8_STRING", "text/html", "application/x-murvane-test-note"};
    }
    void theClipboardComesBackUnderItsOwnTypes()
    {
        QFETCH(QList<QByteArray>, types);
        SlowClipboardOwner owner("old copy", 0ms, types);
        QVERIFY(owner.take());
        deliver(QStringLiteral("dictated"));
        QTRY_COMPARE(m_window->fieldText(), QStringLiteral("dictated"));
        QTRY_VERIFY(!m_paster->isPasting());

        const QList<QByteArray> targets = clipboardData(QStringLiteral("TARGETS")).split('\n');
        for (const QByteArray &type : types) {
            QVERIFY2(targets.contains(type), clipboardData(QStringLiteral("TARGETS")).constData());
            QCOMPARE(clipboardData(QString::fromLatin1(type)), QByteArrayLiteral("old copy"));
        }
    }

    // Our main thread held up at the restore (it could not answer a request for its own clipboard
    // in time), or the user's clipboard owner slow to answer the snapshot: either way the user's
    // text comes back, every time.
    void theUsersClipboardComesBackFromASlowDesktop_data()
    {
        QTest::addColumn<bool>("heldUpAtRestore");
        QTest::addColumn<int>("ownerDelayMs"); // 0: the text window owns it and answers at once
        QTest::newRow("our main thread held up 500 ms at the restore") << true << 0;
        QTest::newRow("the user's clipboard owner answers after 400 ms") << false << 400;
    }
    void theUsersClipboardComesBackFromASlowDesktop()
    {
        QFETCH(bool, heldUpAtRestore);
        QFETCH(int, ownerDelayMs);
        auto board = std::make_shared<HeldUpBoard>(m_board);
        TextPaster paster(board, m_poster, TextPaster::Timings{20ms, 6000ms, 100ms});
        std::unique_ptr<SlowClipboardOwner> owner;
        if (ownerDelayMs > 0)
            owner = std::make_unique<SlowClipboardOwner>("old copy", std::chrono::milliseconds(ownerDelayMs));
        m_poster->onPost = [board, heldUpAtRestore] { board->heldUp = heldUpAtRestore; };
        const auto forgetPost = qScopeGuard([this] { m_poster->onPost = nullptr; });
        int back = 0;
        for (int i = 0; i < 10; ++i) {
            board->heldUp = false;
            if (owner) {
                QVERIFY(owner->take());
            } else {
                m_window->send(QStringLiteral("copy-text"), {}, QStringLiteral("old copy"));
                QTRY_COMPARE(clipboardData(QStringLiteral("UTF8_STRING")), QByteArrayLiteral("old copy"));
            }
            m_window->send(QStringLiteral("set"), QStringLiteral("field"), QStringLiteral(""));
            QTRY_COMPARE(m_window->fieldText(), QString());
            m_continuity->clear();
            deliver(QStringLiteral("take %1").arg(i), &paster);
            QTRY_COMPARE_WITH_TIMEOUT(m_window->fieldText(), QStringLiteral("take %1").arg(i), 10000);
            QTRY_VERIFY_WITH_TIMEOUT(!paster.isPasting(), 15000);
            board->heldUp = false;
            if (clipboardData(QStringLiteral("UTF8_STRING"), QStringLiteral("clipboard")) == "old copy")
                ++back;
        }
        QCOMPARE(back, 10);
    }

    // The owner is asked from a worker thread with a short bound: the paste goes ahead at once,
    // and with nothing read the text stays rather than an emptied clipboard.
    void anOwnerThatNeverAnswersHoldsNothingUp()
    {
        SilentClipboardOwner owner;
        QVERIFY(owner.display);
        m_poster->postedAtNs.clear();
        m_poster->clock.start();
        deliver(QStringLiteral("dictated"));
        QTRY_COMPARE(m_window->fieldText(), QStringLiteral("dictated"));
        QVERIFY(!m_poster->postedAtNs.isEmpty());
        // One request's bound (1.5 s), and no more.
        QVERIFY2(m_poster->postedAtNs.first() < 2'500'000'000, "the chord waited for the silent owner");
        QTRY_VERIFY(!m_paster->isPasting());
        QCOMPARE(clipboardData(QStringLiteral("UTF8_STRING")), QByteArrayLiteral("dictated"));
    }

    void spacingFollowsClicksAndApplicationSwitches()
    {
        deliver(QStringLiteral("Hello"));
        deliver(QStringLiteral("world"));
        QTRY_COMPARE(m_window->fieldText(), QStringLiteral("Hello world"));

        // A click anywhere, here on the bare desktop far from the window.
        QVERIFY(m_continuity->lastPaste().has_value());
        xdotool({"mousemove", "1900", "1060", "click", "1"});
        QTRY_VERIFY(!m_continuity->lastPaste().has_value());
        QVERIFY(activate(*m_window));
        deliver(QStringLiteral("again"));
        QTRY_COMPARE(m_window->fieldText(), QStringLiteral("Hello worldagain"));

        // Another application comes to the front, then ours again.
        QVERIFY(m_continuity->lastPaste().has_value());
        {
            test::TextWindowProcess other;
            QVERIFY(other.start());
            QTRY_VERIFY(!m_continuity->lastPaste().has_value());
        }
        QVERIFY(activate(*m_window));
        deliver(QStringLiteral("more"));
        QTRY_COMPARE(m_window->fieldText(), QStringLiteral("Hello worldagainmore"));
    }

    // A modifier the user still holds must not turn Ctrl+V into another shortcut, and is held
    // again afterwards.
    void releasesAndRestoresHeldModifiers()
    {
        Display *display = XOpenDisplay(nullptr);
        QVERIFY(display);
        const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
        auto shiftDown = [&] {
            char keys[32] = {};
            XQueryKeymap(display, keys);
            return bool(keys[shift / 8] & (1 << (shift % 8)));
        };

        xdotool({"keydown", "Shift_L"});
        QVERIFY(shiftDown());
        m_window->clearLines();
        deliver(QStringLiteral("held"));
        QTRY_COMPARE(m_window->fieldText(), QStringLiteral("held"));
        const bool stillDown = shiftDown();
        xdotool({"keyup", "Shift_L"});
        XCloseDisplay(display);

        QVERIFY(m_window->lines().contains(QStringLiteral("chord ctrl+v")));
        QVERIFY(stillDown);
    }

    void terminalsGetControlShiftV()
    {
        test::TextWindowProcess terminal;
        QVERIFY(terminal.start({QStringLiteral("-name"), QStringLiteral("kitty")}));
        QVERIFY(activate(terminal));
        deliver(QStringLiteral("ls -l"));
        QVERIFY(terminal.waitForLine(QStringLiteral("chord ctrl+shift+v")));
        QVERIFY(!terminal.lines().contains(QStringLiteral("chord ctrl+v")));
    }

    // xterm binds no clipboard chord: Shift+Insert pastes PRIMARY, which is set and put back too.
    void xtermGetsTheTextThroughPrimary()
    {
        const QString typed = m_home->path() + QStringLiteral("/typed-xterm");
        copyOldContents();
        const auto xterm = startXterm(typed);
        QVERIFY2(xterm, "xterm did not come up in front (is it installed? run scripts/install-deps)");

        deliver(QStringLiteral("dictated text"));
        QTRY_COMPARE(fileText(typed), QByteArrayLiteral("dictated text"));
        QTRY_VERIFY(!m_paster->isPasting());
        QCOMPARE(clipboardData(QStringLiteral("UTF8_STRING")), QByteArrayLiteral("old copy"));
        QCOMPARE(clipboardData(QStringLiteral("UTF8_STRING"), QStringLiteral("primary")),
                 QByteArrayLiteral("old selection"));
    }

    // A clipboard manager that owns the CLIPBOARD with our own text while the paste is in flight
    // (parcellite puts its last text back when the clipboard empties): no change, and the user's
    // copy comes back.
    void aClipboardManagerDoesNotDefeatTheRestore()
    {
        Helper manager(QStringLiteral("parcellite"), {QStringLiteral("-n")});
        QVERIFY2(manager.process.state() == QProcess::Running, "parcellite is missing: run scripts/install-deps");
        Display *display = XOpenDisplay(nullptr);
        QVERIFY(display);
        const Atom clipboardAtom = XInternAtom(display, "CLIPBOARD", 0);
        auto emptyTheClipboard = [&] {
            XSetSelectionOwner(display, clipboardAtom, 0, CurrentTime);
            XSync(display, 0);
        };
        // It runs once it fills an emptied clipboard again with what it saw there.
        QVERIFY(QTest::qWaitFor([&] {
            m_window->send(QStringLiteral("copy-text"), {}, QStringLiteral("old copy"));
            QTest::qWait(1200); // the manager polls the clipboard about every half second
            emptyTheClipboard();
            return QTest::qWaitFor([] { return clipboardData(QStringLiteral("UTF8_STRING")) == "old copy"; }, 1500);
        }, 20000));

        // A restore late enough for the manager to have noted our text and served it again.
        TextPaster slowPaster(m_board, m_poster, TextPaster::Timings{20ms, 3000ms, 3000ms});
        deliver(QStringLiteral("dictated"), &slowPaster);
        QTRY_COMPARE(m_window->fieldText(), QStringLiteral("dictated"));
        QTest::qWait(1200); // the manager polls the clipboard about every half second
        emptyTheClipboard();
        // Only the manager can have filled it again.
        QTRY_COMPARE(clipboardData(QStringLiteral("UTF8_STRING")), QByteArrayLiteral("dictated"));
        QVERIFY(slowPaster.isPasting());
        QTRY_VERIFY_WITH_TIMEOUT(!slowPaster.isPasting(), 5000);
        XCloseDisplay(display);
        QTRY_COMPARE(clipboardData(QStringLiteral("UTF8_STRING")), QByteArrayLiteral("old copy"));
    }

    // Not an assertion: prints how long deliver() takes to get the chord out (0.02 s by design),
    // with another application's text, or text and image, on the clipboard.
    void measureDeliverToChord_data()
    {
        QTest::addColumn<QString>("copyCommand");
        QTest::newRow("text on the clipboard") << "copy-text";
        QTest::newRow("text and image on the clipboard") << "copy-text-image";
    }
    void measureDeliverToChord()
    {
        QFETCH(QString, copyCommand);
        // The restore delay does not enter the figure: a short one keeps the run short.
        TextPaster paster(m_board, m_poster, TextPaster::Timings{20ms, 50ms});
        QList<double> toChord;
        QList<double> inDeliver;
        for (int i = 0; i < 10; ++i) {
            m_window->send(copyCommand, {}, QStringLiteral("copy %1").arg(i));
            QTRY_COMPARE(clipboardData(QStringLiteral("text/plain")), QStringLiteral("copy %1").arg(i).toUtf8());
            m_poster->postedAtNs.clear();
            m_poster->clock.start();
            deliver(QStringLiteral("x"), &paster);
            inDeliver.append(m_poster->clock.nsecsElapsed() / 1e6);
            // A real event loop: QTRY's pauses would hold the snapshot's answer back.
            QEventLoop loop;
            m_poster->onPost = [&] { loop.quit(); };
            QTimer::singleShot(5000, &loop, &QEventLoop::quit);
            loop.exec();
            m_poster->onPost = nullptr;
            QCOMPARE(m_poster->postedAtNs.size(), 1);
            toChord.append(m_poster->postedAtNs.first() / 1e6);
            QTRY_VERIFY(!paster.isPasting());
        }
        std::sort(toChord.begin(), toChord.end());
        std::sort(inDeliver.begin(), inDeliver.end());
        qInfo("deliver → chord posted: median %.2f ms, max %.2f ms; inside deliver(): "
              "median %.2f ms, max %.2f ms; %lld deliveries, chord delay 20 ms",
              toChord.at(toChord.size() / 2), toChord.last(), inDeliver.at(inDeliver.size() / 2),
              inDeliver.last(), qlonglong(toChord.size()));
    }

    void cleanupTestCase() { m_window.reset(); }
};

int main(int argc, char **argv)
{
    // The build runs every test offscreen; this one needs the real display when there is one.
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    PasteDesktopTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "PasteDesktopTest.moc"
