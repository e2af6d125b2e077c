// The memory of one app process over a user's first minutes: resident memory, split into anonymous,
// shared and file-backed pages, at rest, after the first take (the overlay's view built and shown,
// then hidden), 30 s later, with the main window open and settled, after the window closed, 30 s
// later, and after it opened and closed five times more; then the anonymous memory after each of
// 40 more takes (five seconds of speech, the overlay shown each time, the window closed) and its
// growth per take over takes 11-40, fitted by least squares; and over those takes, the time from
// the paste's text written to the clipboard to the paste chord (the paster waits 20 ms between
// them; whatever holds the main thread then comes on top).
// The whole app with the views real and a take made as on a desktop: the dictation key and the
// microphone are fakes, but each take streams to Deepgram (answering from loopback) with the key
// read from the session's keyring, plays its sound cues (into a sound server of the benchmark's
// own), has the focused text read over the accessibility bus, and shows the overlay as the desktop
// draws it (openbox: no compositor, so the window is cut to the overlay's shape); around it the
// tray icon (in a tray of the benchmark's own) and Qt's accessibility bridge, switched on as
// main() does. A plain executable: the figures are of one run.
// Needs scripts/desktop-session (an X display with OpenGL, the accessibility bus, an unlocked
// keyring) and QT_QPA_PLATFORM=xcb. --takes-only skips the window steps (for a heap profiler's run).

#include "App/AppState.h"
#include "Audio/AudioFormat.h"
#include "Platform/AtSpi/AtSpiFocusedTextReader.h"
#include "Platform/Audio/SoundEffectCueLoader.h"
#include "Platform/Secret/SecretServiceKeychainStore.h"
#include "Platform/X11/X11Compositing.h"
#include "MainWindow/MainWindowController.h"
#include "Overlay/OverlayController.h"
#include "Settings/Preferences.h"
#include "testlib/DictationRig.h"
#include "testlib/PrivatePulseServer.h"
#include "testlib/WebSocketFrame.h"

#include "ProcessMemory.h"
#include "Views/LinkedModules.h"
#include "XEmbedTrayHost.h"
#include "XcbOnly.h"

#include <QApplication>
#include <QQuickWindow>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace murvane;

namespace {

void settle(int ms)
{
    QTest::qWait(ms);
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

// Deepgram as it answers a stream: a final result once a second of audio has come; on CloseStream
// the summary, then the close.
void answerLikeDeepgram(test::FakeWebSocketServer &stream)
{
    auto received = std::make_shared<std::atomic<qsizetype>>(0);
    stream.setFrameHandler([received](const test::WebSocketFrame &frame) -> QList<test::WebSocketFrame> {
        if (frame.type == test::WebSocketFrame::Type::binary) {
            const qsizetype before = received->fetch_add(frame.data.size());
            if (before < AudioFormat::bytesPerSecond && before + frame.data.size() >= AudioFormat::bytesPerSecond)
                return {test::WebSocketFrame::text(
                    R"({"type":"Results","channel_index":[0,1],"is_final":true,"speech_final":false,)"
                    R"("channel":{"alternatives":[{"transcript":"hello from the stream","confidence":0.97}]}})")};
            return {};
        }
        if (frame.type == test::WebSocketFrame::Type::text && frame.data.contains("CloseStream")) {
            received->store(0); // one take streams at a time
            return {test::WebSocketFrame::text(R"({"type":"Metadata","request_id":"5f1c0de4","duration":5.0,"channels":1})"),
                    test::WebSocketFrame::close(1000)};
        }
        return {};
    });
}

// One take: the overlay shows, the text is pasted, the overlay hides. What the fake server, the
// fake log and the rig recorded of it is the benchmark's, not the app's, and is dropped.
bool take(test::DictationRig &rig, double seconds)
{
    if (!rig.pressKey()) {
        std::fprintf(stderr, "the take did not start\n");
        return false;
    }
    rig.speak(seconds, 0.1);
    rig.releaseKey();
    // Generous: under a heap profiler a take is many times slower.
    if (!rig.waitForOutcome(DictationStateKind::success, 120000)
        || !QTest::qWaitFor([&] { return rig.state().stateKind() == DictationStateKind::idle; }, 30000)) {
        std::fprintf(stderr, "the take did not end in a paste\n");
        return false;
    }
    rig.server.forgetRequests();
    rig.stream.forgetFrames();
    rig.platform.logSink->clear();
    rig.pasted.clear();
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    const bool takesOnly = argc > 1 && std::strcmp(argv[1], "--takes-only") == 0;
    // As main() does: Qt's accessibility bridge joins the bus at once, and the main thread runs
    // Qt's own loop, not GLib's: whatever is queued on GLib's default context stays there.
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    qputenv("QT_NO_GLIB", "1");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    if (!bench::runsOnXcb())
        return 2;
    bench::XEmbedTrayHost tray;
    if (const std::string problem = tray.start(); !problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        return 2;
    }

    if (!qEnvironmentVariableIsSet("MURVANE_TEST_SECRET_SERVICE")) {
        std::fprintf(stderr, "run inside scripts/desktop-session (a session bus with an unlocked keyring)\n");
        return 2;
    }
    test::DictationRig rig;
    // The sound cues go to speakers of the benchmark's own.
    test::PrivatePulseServer pulse;
    if (const std::optional<QString> problem = pulse.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(*problem));
        return 2;
    }
    answerLikeDeepgram(rig.stream);
    // The provider's key in the session's keyring, read there at every take as the app does.
    rig.keychainStore = std::make_shared<SecretServiceKeychainStore>();
    if (!rig.keychainStore->set("bench-deepgram-key", KeychainAccounts::service, KeychainAccounts::deepgramApiKey)) {
        std::fprintf(stderr, "the keyring did not take the provider's key\n");
        return 2;
    }
    AppRoot::Options options = rig.options();
    options.withShell = true;
    PlatformBackends backends = rig.backends();
    backends.soundCueLoader = [] { return std::make_shared<SoundEffectCueLoader>(); };
    backends.compositing = [] { return std::make_shared<X11Compositing>(); };
    backends.focusedTextReader = [] { return std::make_shared<AtSpiFocusedTextReader>(); };
    rig.root = std::make_unique<AppRoot>(backends, options);
    rig.root->start();
    rig.configure();
    AppRoot &root = *rig.root;
    Preferences &preferences = rig.state().preferences();
    preferences.setInstantPipelineEnabled(false);
    preferences.setSttProvider(STTProvider::deepgram);
    preferences.setTranscriptionEngine(TranscriptionEngine::realtime);
    settle(1000);
    const bench::RssSplit atRest = bench::rssSplit();

    // The first take shows the overlay; its outcome hides it again.
    if (!take(rig, 1.0))
        return 1;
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
    }

    // Whether the takes level off: the anonymous memory once each has settled (the overlay hidden
    // and its caches given back).
    constexpr int takes = 40;
    constexpr int warmUp = 10;
    std::vector<long> anonymous;
    std::vector<double> writeToChord;
    using Clock = std::chrono::steady_clock;
    Clock::time_point writtenAt;
    rig.platform.pasteboard->onWriteString = [&] { writtenAt = Clock::now(); };
    const auto chorded = rig.platform.keyPoster->onChord;
    rig.platform.keyPoster->onChord = [&] {
        writeToChord.push_back(std::chrono::duration<double, std::milli>(Clock::now() - writtenAt).count());
        chorded();
    };
    const bench::RssSplit beforeTakes = bench::rssSplit();
    for (int i = 1; i <= takes; ++i) {
        if (!take(rig, 5.0))
            return 1;
        settle(1500);
        const bench::RssSplit now = bench::rssSplit();
        anonymous.push_back(now.anonymous);
        std::printf("take %-3d anonymous %7.2f MiB (%+6.2f)\n", i, mib(now.anonymous),
                    mib(now.anonymous - beforeTakes.anonymous));
    }
    std::printf("anonymous per take: takes 1-10 %+6.3f MiB, takes 11-40 %+6.3f MiB\n",
                bench::slopeMiB({anonymous.begin(), anonymous.begin() + warmUp}),
                bench::slopeMiB({anonymous.begin() + warmUp, anonymous.end()}));
    std::sort(writeToChord.begin(), writeToChord.end());
    if (!writeToChord.empty())
        std::printf("clipboard write -> paste chord: median %.1f ms, slowest %.1f ms over %zu takes\n",
                    writeToChord[writeToChord.size() / 2], writeToChord.back(), writeToChord.size());
    return 0;
}
