// What the dictation coordinator adds to a take, from the moment the key comes up to the paste
// chord, with the app's services on the fake platform and the specified waits (Alt's shortcut
// window, the paster's chord delay, the outcome display) set to zero:
//  - BM_KeyUpToPaste: the maker's cloud, whole-take upload, a loopback server answering at once
//    and keeping its connections, as the service does; rows where it closes every connection,
//    where new connections become usable only 150 ms after they open (the TCP and TLS round
//    trips to a distant server), once with the connection the take opened at key-down kept and
//    once with it closed again by the server before the key comes up (a take without a warm
//    connection); one with the history at its cap of 500 entries; and one where the paste guard
//    looks at the X display ($DISPLAY) for a grab of the keyboard and prompt windows, as on X11;
//  - BM_LongTake: a 5-minute take, its whole WAV built after the key comes up;
//  - BM_InstantKeyUpToPaste: the instant path, every segment and clean request answered after
//    50 ms; the take's earlier segments are already transcribed when the key comes up;
//  - BM_LoopbackUpload: the same take's upload alone, through the same HTTP client and server:
//    BM_KeyUpToPaste minus this is the coordinator's own work (recorder hand-over, WAV, text
//    steps, delivery, the paster's clipboard round).
// Every row reports the main loop's longest gap from key-up to idle (max_gap_ms) next to the
// longest gap of the idle loop in the same run (idle_gap_ms), and how long the loop had not turned
// when the paste chord went out (chord_gap_ms, the work just before the paste); with
// MURVANE_BENCH_TRACE set, each take's longest gap is printed with the moments of its steps.

#include "App/AppState.h"
#include "App/DictationCoordinator.h"
#include "App/PermissionsManager.h"
#include "Audio/AudioInputDevices.h"
#include "Audio/AudioRecorder.h"
#include "Audio/SoundPlayer.h"
#include "Corrections/CorrectionsStore.h"
#include "Hotkey/HotkeyMonitor.h"
#include "Injection/PasteContinuity.h"
#include "Injection/TextPaster.h"
#include "Network/HttpClient.h"
#include "Platform/KeyEvent.h"
#include "Platform/SoundCueLoader.h"
#include "Platform/X11/X11KeyboardHolders.h"
#include "Support/MainActorStallProbe.h"
#include "testlib/AppStateFixture.h"
#include "testlib/FakeAccessibilityBus.h"
#include "testlib/FakeAudioCaptureSource.h"
#include "testlib/FakeAudioDeviceListing.h"
#include "testlib/FakeFocusedTextReader.h"
#include "testlib/FakeFrontmostApplicationSource.h"
#include "testlib/FakeHttpServer.h"
#include "testlib/FakeKeyPoster.h"
#include "testlib/FakeKeySource.h"
#include "testlib/FakePasteboard.h"
#include "testlib/FakePermissionChecker.h"

#include "LoopLagProbe.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>

using namespace murvane;
using namespace std::chrono_literals;

namespace {

class SilentCues final : public SoundCueLoader {
public:
    Result<std::unique_ptr<SoundCue>, QString> load(const QString &) override
    {
        return Failure{QStringLiteral("none")};
    }
};

// The coordinator over the fakes, as the composition root wires it.
struct Setup {
    std::chrono::milliseconds replyDelay{0};
    bool instant = false;
    bool serverCloses = false;
    std::chrono::milliseconds connectionSetup{0};
    std::chrono::milliseconds idleTimeout{60s};
    bool historyAtCap = false;
    bool displayCheck = false; // the guard looks at the display ($DISPLAY) for who holds the keyboard
};

struct Bench {
    explicit Bench(const Setup &setup)
    {
        const std::chrono::milliseconds replyDelay = setup.replyDelay;
        const bool instant = setup.instant;
        server.setClosesConnections(setup.serverCloses);
        server.setConnectionSetupDelay(setup.connectionSetup);
        server.setIdleTimeout(setup.idleTimeout);
        server.listen();
        server.setHandler([this, replyDelay](const test::RecordedRequest &request) {
            lastRequestAt = std::chrono::steady_clock::now().time_since_epoch().count();
            if (request.path == "/v1/clean")
                return test::ScriptedReply::json("{\"text\":\"The cleaned take.\",\"cleaned\":true}").after(replyDelay);
            // Long enough for a loud segment of several seconds to be plausible.
            return test::ScriptedReply::json("{\"text\":\"this is what was said in this part of the take\"}")
                .after(replyDelay);
        });
        const AudioCaptureSource::Device mic{QStringLiteral("mic"), QStringLiteral("Microphone")};
        listing->deviceList = {test::FakeAudioDeviceListing::microphone(1, mic.uid, mic.name)};
        capture->devices = {mic};
        capture->systemDefault = mic;
        (void)fixture.keychain->set("bench-token", KeychainAccounts::service, KeychainAccounts::qorCloudToken);

        AppState &state = fixture.make();
        state.preferences().setSttProvider(STTProvider::qorCloud);
        state.preferences().setInstantPipelineEnabled(instant);
        state.preferences().setQorCloudURL(server.url(QStringLiteral("/")).toString());

        auto source = std::make_unique<test::FakeKeySource>();
        keys = source.get();
        hotkey = std::make_unique<HotkeyMonitor>(std::move(source));
        recorder = std::make_unique<AudioRecorder>(AudioInputDevices(listing), capture);
        sounds = std::make_unique<SoundPlayer>(std::make_shared<SilentCues>());
        paster = std::make_shared<TextPaster>(board, poster, TextPaster::Timings{0ms, 0ms});
        permissions = std::make_unique<PermissionsManager>(std::make_shared<test::FakePermissionChecker>(),
                                                           std::make_shared<test::FakeAccessibilityBus>());

        DictationCoordinator::Services services;
        services.appState = &state;
        services.permissions = permissions.get();
        services.recorder = recorder.get();
        services.sounds = sounds.get();
        services.hotkey = hotkey.get();
        services.paster = paster;
        services.pasteContinuity = continuity;
        services.replacements = &replacements;
        services.shortcuts = &shortcuts;
        services.frontmostApplications = std::make_shared<test::FakeFrontmostApplicationSource>();
        services.focusedTextReader = std::make_shared<test::FakeFocusedTextReader>();
        if (setup.displayCheck)
            services.keyboardHolders = std::make_shared<X11KeyboardHolders>();
        services.stallProbe = &probe;
        services.providers.http.emplace(http);
        services.providers.keychain = fixture.keychain;
        services.timings.arming = 0ms;
        services.timings.successShown = 0ms;
        services.timings.resetSlack = 0ms;
        coordinator = std::make_unique<DictationCoordinator>(std::move(services));
        coordinator->activate();

        if (setup.historyAtCap) {
            const QString text = QStringLiteral("Let's move the design review to Thursday afternoon and ask Priya to "
                                                "bring the latest numbers from the onboarding experiment.");
            for (int i = 0; i < 500; ++i)
                state.history().appendHistory(text, 6.4, text.toLower());
            spin([] { return false; }, 1s); // the writes and the relearning settle
        }
    }

    // Spins the event loop until `done` holds (checked after every event batch and every 1 ms).
    template <typename Done>
    bool spin(Done done, std::chrono::milliseconds limit = 10s)
    {
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (done())
                loop.quit();
        });
        poll.start(1);
        QTimer::singleShot(limit, &loop, &QEventLoop::quit);
        if (!done())
            loop.exec();
        return done();
    }

    void speak(double seconds, float level)
    {
        const int frames = 1600;
        for (double done = 0; done < seconds - 1e-9; done += 0.1) {
            QByteArray data(frames * int(sizeof(float)), Qt::Uninitialized);
            auto *samples = reinterpret_cast<float *>(data.data());
            for (int i = 0; i < frames; ++i)
                samples[i] = i % 2 ? -level : level;
            capture->push(AudioSampleBuffer{16000, 1, AudioSampleBuffer::SampleType::float32, data});
        }
    }

    test::AppStateFixture fixture;
    std::atomic<std::int64_t> lastRequestAt{0}; // steady clock ticks, on the server's thread
    test::FakeHttpServer server;
    HttpClient http;
    std::shared_ptr<test::FakeAudioDeviceListing> listing = std::make_shared<test::FakeAudioDeviceListing>();
    std::shared_ptr<test::FakeAudioCaptureSource> capture = std::make_shared<test::FakeAudioCaptureSource>();
    std::shared_ptr<test::FakePasteboard> board = std::make_shared<test::FakePasteboard>();
    std::shared_ptr<test::FakeKeyPoster> poster = std::make_shared<test::FakeKeyPoster>();
    std::shared_ptr<PasteContinuity> continuity = std::make_shared<PasteContinuity>();
    CorrectionsStore replacements;
    CorrectionsStore shortcuts;
    MainActorStallProbe probe{nullptr, MainActorStallProbe::Environment::system()};
    test::FakeKeySource *keys = nullptr;
    std::unique_ptr<HotkeyMonitor> hotkey;
    std::unique_ptr<AudioRecorder> recorder;
    std::unique_ptr<SoundPlayer> sounds;
    std::shared_ptr<TextPaster> paster;
    std::unique_ptr<PermissionsManager> permissions;
    std::unique_ptr<DictationCoordinator> coordinator;
};

void runTakes(benchmark::State &state, Bench &bench, bool instant, const QString &expected, double seconds = 1.0)
{
    using Clock = std::chrono::steady_clock;
    Clock::time_point pastedAt;
    QString pasted;
    bench::LoopLagProbe probe;
    double chordGap = 0;
    double maxChordGap = 0;
    bench.poster->onChord = [&] {
        pastedAt = Clock::now();
        pasted = bench.board->text();
        chordGap = probe.heldBefore();
        maxChordGap = std::max(maxChordGap, chordGap);
    };
    AppState &appState = *bench.fixture.state;
    const int opened = bench.capture->runningSessions();
    Clock::time_point finishingAt;
    QObject::connect(bench.coordinator.get(), &DictationCoordinator::phaseChanged, bench.coordinator.get(), [&] {
        if (bench.coordinator->phase() == DictationCoordinator::Phase::finishing)
            finishingAt = Clock::now();
    });
    Clock::time_point shownAt;
    QObject::connect(&appState, &AppState::stateChanged, bench.coordinator.get(), [&] {
        if (appState.state().kind == DictationStateKind::success)
            shownAt = Clock::now();
    });
    probe.arm();
    bench.spin([] { return false; }, 500ms);
    const double idleGap = probe.disarm();
    double maxGap = 0;
    const int connectionsBefore = bench.server.connectionCount();
    double paste = 0;
    double handover = 0;
    double toRequest = 0;
    double afterRequest = 0;
    const auto ms = [](Clock::duration duration) {
        return std::chrono::duration<double, std::milli>(duration).count();
    };

    for (auto _ : state) {
        const int chords = bench.poster->chords;
        bench.keys->down(KeyCode::leftOption);
        if (!bench.spin([&] {
                return bench.coordinator->phase() == DictationCoordinator::Phase::recording
                    && bench.capture->runningSessions() > opened;
            })) {
            state.SkipWithError("the take did not start");
            break;
        }
        if (instant) {
            // A pause cut: the first segment is transcribed while the user still speaks.
            bench.speak(5.5, 0.1f);
            bench.speak(1.0, 0.0f);
            const int sent = bench.server.requestCount();
            bench.spin([&] { return bench.server.requestCount() > sent; });
            bench.spin([] { return false; }, 150ms);
            bench.speak(1.5, 0.1f);
        } else {
            bench.speak(seconds, 0.1f);
        }
        // Real speech arrives at its own pace: the capture thread has converted all of it by the
        // time the key comes up (and a server closing idle connections soon has done so).
        bench.spin([] { return false; }, 500ms);

        const Clock::time_point keyUp = Clock::now();
        probe.arm();
        // Let go as the speech ends: the take has nothing to wait for.
        bench.keys->send({KeyEvent::Kind::up, KeyCode::leftOption, 1, false,
                          bench.capture->audioEnd().value_or(std::chrono::steady_clock::now())});
        if (!bench.spin([&] { return bench.poster->chords > chords; })) {
            state.SkipWithError("nothing was pasted");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(pastedAt - keyUp).count());
        const Clock::time_point requestAt{Clock::duration(bench.lastRequestAt.load())};
        handover += ms(finishingAt - keyUp);
        toRequest += ms(requestAt - keyUp);
        afterRequest += ms(pastedAt - requestAt);
        paste += ms(pastedAt - shownAt);
        if (pasted.trimmed() != expected) {
            state.SkipWithError("unexpected text pasted");
            break;
        }
        bench.spin([&] {
            return appState.state().kind == DictationStateKind::idle && !bench.paster->isPasting()
                && bench.capture->runningSessions() == opened;
        });
        const double gap = probe.disarm();
        if (qEnvironmentVariableIsSet("MURVANE_BENCH_TRACE"))
            std::fprintf(stderr,
                         "gap %.2f ms (cpu %.2f, waits %ld, preempted %ld) ending at %.2f; finishing %.2f, request "
                         "%.2f, paste %.2f (loop held %.2f ms before it), idle %.2f\n",
                         gap, probe.longestCpu(), probe.longestWaits(), probe.longestPreemptions(),
                         probe.longestEndedAt(), ms(finishingAt - keyUp), ms(requestAt - keyUp), ms(pastedAt - keyUp),
                         chordGap, ms(Clock::now() - keyUp));
        maxGap = std::max(maxGap, gap);
    }
    // Where the time goes, per take: the recorder's hand-over after the key came up, the way to
    // the (last) request at the server, and from there to the paste chord.
    const double takes = double(std::max<std::int64_t>(state.iterations(), 1));
    state.counters["handover_ms"] = handover / takes;
    state.counters["to_request_ms"] = toRequest / takes;
    state.counters["after_request_ms"] = afterRequest / takes;
    state.counters["paste_ms"] = paste / takes;
    state.counters["max_gap_ms"] = maxGap;
    // How long the main loop had not turned just before the paste chord went out, at most.
    state.counters["chord_gap_ms"] = maxChordGap;
    state.counters["idle_gap_ms"] = idleGap;
    state.counters["connections"] = double(bench.server.connectionCount() - connectionsBefore) / takes;
}

const QString cloudText = QStringLiteral("this is what was said in this part of the take");

// Arguments: the server closes every connection (0/1), new connections' set-up in ms, the idle
// time after which the server closes a kept connection in ms, the history at its cap (0/1).
void BM_KeyUpToPaste(benchmark::State &state)
{
    Setup setup;
    setup.serverCloses = state.range(0) != 0;
    setup.connectionSetup = std::chrono::milliseconds(state.range(1));
    setup.idleTimeout = std::chrono::milliseconds(state.range(2));
    setup.historyAtCap = state.range(3) != 0;
    setup.displayCheck = state.range(4) != 0;
    if (setup.displayCheck && qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("no DISPLAY");
        return;
    }
    Bench bench(setup);
    runTakes(state, bench, false, cloudText);
}
BENCHMARK(BM_KeyUpToPaste)
    ->ArgNames({"closes", "setup_ms", "idle_ms", "cap", "display"})
    ->Args({0, 0, 60000, 0, 0})   // keeps connections, as the service does
    ->Args({0, 0, 60000, 0, 1})   // the same, the guard looking at the X display before the chord
    ->Args({1, 0, 60000, 0, 0})   // closes every connection
    ->Args({0, 0, 60000, 1, 0})   // the history at its cap
    ->Args({0, 150, 60000, 0, 0}) // distant server, warm connection from key-down
    ->Args({0, 150, 300, 0, 0})   // distant server, the warm connection closed before key-up
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

void BM_LongTake(benchmark::State &state)
{
    Setup setup;
    setup.historyAtCap = true;
    Bench bench(setup);
    runTakes(state, bench, false, cloudText, 300.0);
}
BENCHMARK(BM_LongTake)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_InstantKeyUpToPaste(benchmark::State &state)
{
    Setup setup;
    setup.replyDelay = 50ms;
    setup.instant = true;
    Bench bench(setup);
    runTakes(state, bench, true, QStringLiteral("The cleaned take."));
}
BENCHMARK(BM_InstantKeyUpToPaste)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_LoopbackUpload(benchmark::State &state)
{
    Bench bench(Setup{});
    HttpRequest request;
    request.method = "POST";
    request.url = bench.server.url(QStringLiteral("/v1/dictate"));
    request.headers = {{"Content-Type", "audio/wav"}};
    request.body = QByteArray(44 + 32000, '\x01');
    for (auto _ : state) {
        const auto started = std::chrono::steady_clock::now();
        const HttpResult result = bench.http.send(request);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        if (!result) {
            state.SkipWithError("upload failed");
            break;
        }
    }
}
BENCHMARK(BM_LoopbackUpload)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
