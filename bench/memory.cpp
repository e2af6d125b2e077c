// The memory of one app process over a user's first minutes: resident memory, split into anonymous,
// shared and file-backed pages, at rest, after the first take (the overlay's view built and shown,
// then hidden), 30 s later, with the main window open and settled, after the window closed, 30 s
// later, and after it opened and closed five times more; then the anonymous memory after each of
// 40 more takes (the overlay shown each time, the window closed) and its growth per take over
// takes 11-40, fitted by least squares, with the same for the heap the allocator has handed out
// and not had back (what a leak keeps, without the free pages the allocator holds on to, which
// come and go from take to take); and over those takes, the time from the paste's text
// written to the clipboard to the paste chord (the paster waits 20 ms between them; whatever holds
// the main thread then comes on top).
// The app is built in this process as main() builds it: the application object over the Linux
// backends, launched as at login (no window), with the tray icon in a tray of the benchmark's own.
// A take is made as a user makes one: the dictation key held through XTEST (the app's own key
// source sees it), speech played into the virtual microphone of a sound server of the benchmark's
// own (captured through PulseAudio, the sound cues going to speakers of their own), streamed to
// Deepgram (answering from loopback) with the key read from the session's keyring, and pasted
// through XTEST into a text window of another client, the clipboard put back afterwards. Only
// the providers' addresses differ from a user's app, and the benchmark's own servers, tray and
// helpers share the process (what they record is dropped after each take).
// A plain executable: the figures are of one run. Needs scripts/desktop-session (an X display
// with OpenGL, the accessibility bus, an unlocked keyring, xdotool, espeak-ng, paplay) and
// QT_QPA_PLATFORM=xcb. --takes-only skips the window steps (for a heap profiler's run).

#include "App/AppState.h"
#include "Application/LinuxPlatformBackends.h"
#include "Application/MurvaneApp.h"
#include "Injection/TextPaster.h"
#include "MainWindow/MainWindowController.h"
#include "Platform/PasteKeyPosting.h"
#include "Platform/PasteboardWriting.h"
#include "Platform/Secret/SecretServiceKeychainStore.h"
#include "Settings/Preferences.h"
#include "Settings/SettingsStore.h"
#include "Support/AppInfo.h"
#include "Support/AppPaths.h"
#include "Support/BuildConfig.h"
#include "Support/KeychainStore.h"
#include "Support/QuitGate.h"
#include "testlib/DesktopCommands.h"
#include "testlib/FakeHttpServer.h"
#include "testlib/FakeWebSocketServer.h"
#include "testlib/PrivatePulseServer.h"
#include "testlib/TempHome.h"
#include "testlib/TextWindowProcess.h"

#include "AsMain.h"
#include "DesktopTake.h"
#include "ProcessMemory.h"
#include "Views/LinkedModules.h"
#include "XEmbedTrayHost.h"
#include "XcbOnly.h"

#include <QApplication>
#include <QFile>
#include <QQuickWindow>
#include <QScopeGuard>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <vector>

using namespace murvane;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

const QString spokenText = QStringLiteral("send the report by Friday");

void settle(int ms)
{
    QTest::qWait(ms);
}

// The heap in use (KiB): handed out by malloc, in every arena and mapped apart, and not freed.
long heapInUseKiB()
{
    const struct mallinfo2 info = mallinfo2();
    return long((info.uordblks + info.hblkhd) / 1024);
}

double mib(long kib)
{
    return double(kib) / 1024.0;
}

void report(const char *what, const bench::RssSplit &now, const bench::RssSplit &before)
{
    std::printf("%-34s RSS %6.1f MiB (%+6.1f)  anonymous %6.1f (%+6.1f)  shared %5.1f (%+5.1f)  file-backed %6.1f "
                "(%+6.1f)\n",
                what, mib(now.total), mib(now.total - before.total), mib(now.anonymous),
                mib(now.anonymous - before.anonymous), mib(now.shared), mib(now.shared - before.shared),
                mib(now.fileBacked()), mib(now.fileBacked() - before.fileBacked()));
}

// When a paste's text went to the clipboard and when its chord went out: the real clipboard and
// poster underneath, each call passed on as it came.
struct PasteMoments {
    Clock::time_point written;
    std::vector<double> writeToChordMs;
    bool recording = false;
};

class TimedPasteboard final : public PasteboardWriting {
public:
    TimedPasteboard(std::shared_ptr<PasteboardWriting> board, std::shared_ptr<PasteMoments> moments)
        : m_board(std::move(board))
        , m_moments(std::move(moments))
    {
    }

    void read(PasteboardSelection selection, ReadScope scope, QObject *context, ReadDone done) override
    {
        m_board->read(selection, scope, context, std::move(done));
    }
    void write(PasteboardSelection selection, const QList<PasteboardItem> &items) override
    {
        m_board->write(selection, items);
    }
    void writeString(PasteboardSelection selection, const QString &text) override
    {
        m_moments->written = Clock::now();
        m_board->writeString(selection, text);
    }
    void clear(PasteboardSelection selection) override { m_board->clear(selection); }
    bool writeStringSeeingReads(PasteboardSelection selection, const QString &text, QObject *context,
                                ReadSeen read) override
    {
        m_moments->written = Clock::now();
        return m_board->writeStringSeeingReads(selection, text, context, std::move(read));
    }
    bool sameClient(quint64 window, quint64 other) const override { return m_board->sameClient(window, other); }
    bool holdsOwnWrite(PasteboardSelection selection) const override { return m_board->holdsOwnWrite(selection); }
    void lendClipboard(std::optional<QList<PasteboardItem>> usersItems) override
    {
        m_board->lendClipboard(std::move(usersItems));
    }
    void keepAfterQuit(std::chrono::milliseconds limit, QObject *context, std::function<void()> done) override
    {
        m_board->keepAfterQuit(limit, context, std::move(done));
    }

private:
    std::shared_ptr<PasteboardWriting> m_board;
    std::shared_ptr<PasteMoments> m_moments;
};

class TimedKeyPoster final : public PasteKeyPosting {
public:
    TimedKeyPoster(std::shared_ptr<PasteKeyPosting> poster, std::shared_ptr<PasteMoments> moments)
        : m_poster(std::move(poster))
        , m_moments(std::move(moments))
    {
    }

    PasteRoute route() override { return m_poster->route(); }
    PasteboardSelection pasteSelection() override { return m_poster->pasteSelection(); }
    bool postPasteChord() override
    {
        if (m_moments->recording)
            m_moments->writeToChordMs.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - m_moments->written).count());
        return m_poster->postPasteChord();
    }
    std::optional<quint64> chordTarget() const override { return m_poster->chordTarget(); }

private:
    std::shared_ptr<PasteKeyPosting> m_poster;
    std::shared_ptr<PasteMoments> m_moments;
};

} // namespace

int main(int argc, char *argv[])
{
    const bool takesOnly = argc > 1 && std::strcmp(argv[1], "--takes-only") == 0;
    bench::environmentAsMain();
    // The app's files in a home of the benchmark's own.
    test::TempHome home;
    QApplication app(argc, argv);
    bench::nameAsMain();
    if (!bench::runsOnXcb())
        return 2;
    if (!qEnvironmentVariableIsSet("MURVANE_TEST_SECRET_SERVICE"))
        return bench::fail("run inside scripts/desktop-session (a session bus with an unlocked keyring)");
    bench::XEmbedTrayHost tray;
    if (const std::string problem = tray.start(); !problem.empty())
        return bench::fail(problem.c_str());

    test::PrivatePulseServer pulse;
    const QString speech = home.path() + QStringLiteral("/speech.wav");
    if (const std::optional<QString> problem = bench::prepareSound(pulse, speech))
        return bench::fail(qPrintable(*problem));

    test::FakeHttpServer server;
    test::FakeWebSocketServer stream;
    if (!server.listen() || !stream.listen())
        return bench::fail("the loopback servers did not start");
    server.setHandler([](const test::RecordedRequest &) { return test::ScriptedReply::json("{}"); });
    bench::answerLikeDeepgram(stream, spokenText.toUtf8());

    // The settings a user who dictates with Deepgram's live stream has, in the app's file.
    {
        JsonSettingsStore store(AppPaths::settingsFilePath());
        Preferences preferences(store);
        bench::chooseLiveDictation(preferences, STTProvider::deepgram);
    }
    // The provider's key in the session's keyring, read there at every take as the app does.
    if (!SecretServiceKeychainStore().set("bench-deepgram-key", KeychainAccounts::service, KeychainAccounts::deepgramApiKey))
        return bench::fail("the keyring did not take the provider's key");

    // The window the text is pasted into, in front.
    qputenv("MURVANE_TEXT_WINDOW", MURVANE_TEXT_WINDOW_PATH);
    test::TextWindowProcess target;
    if (!target.start())
        return bench::fail("the text window did not start");
    const QString targetWindow = test::activeWindow();

    // As main() builds it, the providers at loopback.
    AppRoot::Options options;
    options.autostart = true;
    options.updateFeedUrl = QString::fromUtf8(BuildConfig::updateFeedUrl);
    const QUrl base = server.url(QStringLiteral("/"));
    options.providerEndpoints.deepgramBatch = options.providerEndpoints.groq = options.providerEndpoints.xaiBatch = base;
    options.providerEndpoints.grokCleanup = options.providerEndpoints.groqCleanup =
        server.url(QStringLiteral("/v1/chat/completions"));
    options.providerEndpoints.deepgramLive = options.providerEndpoints.xaiLive = stream.url(QStringLiteral("/"));
    options.quitGate = &QuitGate::shared();
    auto moments = std::make_shared<PasteMoments>();
    PlatformBackends backends = linuxPlatformBackends(QCoreApplication::applicationFilePath());
    backends.pasteboard = [real = backends.pasteboard, moments]() -> std::shared_ptr<PasteboardWriting> {
        return std::make_shared<TimedPasteboard>(real(), moments);
    };
    backends.pasteKeyPoster = [real = backends.pasteKeyPoster, moments]() -> std::shared_ptr<PasteKeyPosting> {
        return std::make_shared<TimedKeyPoster>(real(), moments);
    };
    bool quitOver = false;
    auto murvane = std::make_unique<MurvaneApp>(backends, options, bench::delegateEnvironment(quitOver));
    AppRoot &root = murvane->root();
    bool keyringOpened = false;
    QObject::connect(&root, &AppRoot::keyringOpened, &root, [&keyringOpened] { keyringOpened = true; });
    const auto started = bench::XEmbedTrayHost::Clock::now();
    murvane->launch();
    if (!QTest::qWaitFor([&] { return keyringOpened; }, 60000))
        return bench::fail("the app did not open the keyring");
    if (!tray.waitForDock(started, 30s))
        return bench::fail("the app's icon did not dock in the tray");
    const auto quit = qScopeGuard([&] { bench::quitAsUser(murvane, quitOver); });
    AppState &state = root.appState();
    bool succeeded = false;
    QObject::connect(&state, &AppState::stateChanged, &state, [&] {
        if (state.stateKind() == DictationStateKind::success)
            succeeded = true;
    });

    // One take: the overlay shows, the text is pasted into the window in front, the clipboard is
    // put back, the overlay hides. What the servers recorded of it is the benchmark's and is
    // dropped.
    const auto take = [&](int number) {
        target.send(QStringLiteral("set"), QStringLiteral("field"), QString());
        target.clearLines();
        succeeded = false;
        if (!bench::holdKeyWhileSpeaking(speech)) {
            std::fprintf(stderr, "the key could not be held or the speech played\n");
            return false;
        }
        // Generous: under a heap profiler a take is many times slower.
        if (!QTest::qWaitFor([&] { return succeeded; }, 120000)) {
            std::fprintf(stderr, "the take did not succeed\n");
            return false;
        }
        if (!QTest::qWaitFor(
                [&] { return state.stateKind() == DictationStateKind::idle && !root.textPaster().isPasting(); },
                60000)) {
            std::fprintf(stderr, "the paste did not finish\n");
            return false;
        }
        if (!QTest::qWaitFor([&] { return target.fieldText().contains(spokenText, Qt::CaseInsensitive); }, 10000))
            std::fprintf(stderr, "take %d: the text window did not report the text\n", number);
        server.forgetRequests();
        stream.forgetFrames();
        return true;
    };

    settle(3000);
    const bench::RssSplit atRest = bench::rssSplit();

    // The first take shows the overlay; its outcome hides it again.
    if (!take(0))
        return bench::fail("the first take failed");
    settle(2000);
    const bench::RssSplit afterTake = bench::rssSplit();
    settle(takesOnly ? 0 : 28000);
    const bench::RssSplit afterIdle = bench::rssSplit();

    // Opens the main window, lets it settle, closes it and waits until its scene is gone.
    MainWindowController &window = root.mainWindow();
    const auto openAndClose = [&](bench::RssSplit &open, bench::RssSplit &closed) {
        window.openMainWindow();
        if (!window.window() || !QTest::qWaitFor([&] { return window.window()->isExposed(); }, 5000)) {
            std::fprintf(stderr, "the main window did not open: %s\n", qPrintable(window.loadError()));
            return false;
        }
        settle(2000);
        open = bench::rssSplit();
        window.closeMainWindow();
        if (!QTest::qWaitFor([&] { return !window.window(); }, 5000)) {
            std::fprintf(stderr, "the main window's scene was not released\n");
            return false;
        }
        settle(2000);
        closed = bench::rssSplit();
        return true;
    };
    bench::RssSplit windowOpen;
    bench::RssSplit windowClosed;
    if (!takesOnly && !openAndClose(windowOpen, windowClosed))
        return 1;
    if (!takesOnly) {
        settle(28000);
        const bench::RssSplit afterClose = bench::rssSplit();

        // Each step against the one before; the closed window against the moment before it opened.
        report("at rest:", atRest, atRest);
        report("after the first take (overlay):", afterTake, atRest);
        report("30 s after the take:", afterIdle, afterTake);
        report("main window open:", windowOpen, afterIdle);
        report("main window closed (vs before):", windowClosed, afterIdle);
        report("30 s after it closed (vs before):", afterClose, afterIdle);

        // Whether what stays levels off: the window opened and closed five times more.
        for (int round = 2; round <= 6; ++round) {
            if (!openAndClose(windowOpen, windowClosed))
                return 1;
            const QByteArray what = QByteArray("closed after opening ") + QByteArray::number(round) + " times:";
            report(what.constData(), windowClosed, afterIdle);
        }
        // The main window had the focus: the text window goes in front again.
        if (!test::activateWindow(targetWindow))
            return bench::fail("the text window could not be brought back in front");
    }

    // Whether the takes level off: the anonymous memory once each has settled (the overlay hidden
    // and its caches given back).
    constexpr int takes = 40;
    constexpr int warmUp = 10;
    std::vector<long> anonymous;
    std::vector<long> heap;
    moments->recording = true;
    const bench::RssSplit beforeTakes = bench::rssSplit();
    const long heapBefore = heapInUseKiB();
    for (int i = 1; i <= takes; ++i) {
        if (!take(i))
            return bench::fail("a take failed");
        settle(1500);
        const bench::RssSplit now = bench::rssSplit();
        anonymous.push_back(now.anonymous);
        heap.push_back(heapInUseKiB());
        std::printf("take %-3d anonymous %7.2f MiB (%+6.2f)  heap in use %7.2f MiB (%+6.3f)\n", i, mib(now.anonymous),
                    mib(now.anonymous - beforeTakes.anonymous), mib(heap.back()), mib(heap.back() - heapBefore));
        std::fflush(stdout);
    }
    std::printf("anonymous per take: takes 1-10 %+6.3f MiB, takes 11-40 %+6.3f MiB\n",
                bench::slopeMiB({anonymous.begin(), anonymous.begin() + warmUp}),
                bench::slopeMiB({anonymous.begin() + warmUp, anonymous.end()}));
    std::printf("heap in use per take: takes 1-10 %+6.4f MiB, takes 11-40 %+6.4f MiB\n",
                bench::slopeMiB({heap.begin(), heap.begin() + warmUp}),
                bench::slopeMiB({heap.begin() + warmUp, heap.end()}));
    std::vector<double> &writeToChord = moments->writeToChordMs;
    std::sort(writeToChord.begin(), writeToChord.end());
    if (!writeToChord.empty())
        std::printf("clipboard write -> paste chord: median %.1f ms, slowest %.1f ms over %zu takes\n",
                    writeToChord[writeToChord.size() / 2], writeToChord.back(), writeToChord.size());
    return 0;
}
