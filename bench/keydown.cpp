// How soon a take's audio begins after the dictation key goes down, and how much of the key's hold
// the take keeps, with the main thread idle and with it held for a second at the key-down (a busy
// machine). The app is built in this process as main() builds it, over the Linux backends: the key
// read from X through XInput 2, the microphone through PulseAudio. The key goes down and up through
// XTEST on a connection of the benchmark's own, and a tone plays into the virtual microphone of a
// sound server of the benchmark's own throughout; the take goes to an office server on loopback,
// which hears nothing in it (no paste to wait for).
// Per take: key-down -> the take's first captured frame, by the app's own reckoning (its log line
// "the take's audio begins N ms after the key went down"; an app that does not say it is given
// the part of the hold missing from the take instead), and the recorded length against the time
// the key was held.
// A plain executable, inside scripts/desktop-session with QT_QPA_PLATFORM=xcb:
//   bench_keydown [--takes N] [--hold-ms M] [--log 1]
// --log 1 prints the app's key and audio lines of each take.

#include "App/AppState.h"
#include "Application/LinuxPlatformBackends.h"
#include "Application/MurvaneApp.h"
#include "Platform/Secret/SecretServiceKeychainStore.h"
#include "Platform/X11/XlibIncludes.h"
#include "Settings/Preferences.h"
#include "Settings/SettingsStore.h"
#include "Support/AppInfo.h"
#include "Support/AppPaths.h"
#include "Support/BuildConfig.h"
#include "Support/KeychainStore.h"
#include "Support/QuitGate.h"
#include "testlib/FakeHttpServer.h"
#include "testlib/PrivatePulseServer.h"
#include "testlib/TempHome.h"

#include "AsMain.h"
#include "DesktopTake.h"
#include "Views/LinkedModules.h"
#include "XcbOnly.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

using namespace murvane;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

QString appLog()
{
    QFile file(AppPaths::logFilePath());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

double ms(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

// The key as a keyboard sends it, through XTEST; the moment the server has it.
Clock::time_point sendKey(Display *display, unsigned keycode, bool down)
{
    XTestFakeKeyEvent(display, keycode, down ? xlib::True : xlib::False, CurrentTime);
    XSync(display, xlib::False);
    return Clock::now();
}

struct Take {
    double audioBeginsMs = 0; // key-down -> the take's first frame
    double heldMs = 0;
    double recordedMs = 0;
};

void report(const char *what, std::vector<Take> takes)
{
    const auto median = [&takes](auto field) {
        std::vector<double> values;
        for (const Take &take : takes)
            values.push_back(field(take));
        std::sort(values.begin(), values.end());
        return std::pair(values[values.size() / 2], values.back());
    };
    const auto [beginsMedian, beginsWorst] = median([](const Take &take) { return take.audioBeginsMs; });
    const auto [shortMedian, shortWorst] = median([](const Take &take) { return take.heldMs - take.recordedMs; });
    std::printf("%s: key-down -> first captured frame: median %.0f ms, slowest %.0f ms; held - recorded: median "
                "%.0f ms, most %.0f ms (%zu takes)\n",
                what, beginsMedian, beginsWorst, shortMedian, shortWorst, takes.size());
    for (const Take &take : takes)
        std::printf("  first frame %+6.0f ms  held %6.0f ms  recorded %6.0f ms\n", take.audioBeginsMs, take.heldMs,
                    take.recordedMs);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    int takes = 8;
    int holdMs = 2000;
    bool printLog = false;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--takes") == 0)
            takes = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--hold-ms") == 0)
            holdMs = std::max(300, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--log") == 0)
            printLog = std::atoi(argv[i + 1]) != 0;
    }
    bench::environmentAsMain();
    test::TempHome home;
    QApplication app(argc, argv);
    bench::nameAsMain();
    if (!bench::runsOnXcb())
        return 2;
    if (!qEnvironmentVariableIsSet("MURVANE_TEST_SECRET_SERVICE"))
        return bench::fail("run inside scripts/desktop-session (a session bus with an unlocked keyring)");

    test::PrivatePulseServer pulse;
    const QString speech = home.path() + QStringLiteral("/speech.wav");
    if (const std::optional<QString> problem = bench::prepareSound(pulse, speech))
        return bench::fail(qPrintable(*problem));
    // A tone into the microphone all along: the take's audio is never silence the server skips.
    const QString tone = home.path() + QStringLiteral("/tone.wav");
    if (QProcess::execute(QStringLiteral("sox"), {"-n", "-r", "48000", "-c", "1", tone, "synth", "3600", "sine", "440",
                                                  "vol", "0.2"})
        != 0)
        return bench::fail("sox could not write the tone");
    QProcess player;
    // Low latency: the null sink then renders (and its monitor captures) in small blocks, as a
    // microphone delivers.
    player.start(QStringLiteral("paplay"), {"--latency-msec=10", "--device=" + test::PrivatePulseServer::sinkName, tone});
    if (!player.waitForStarted(5000))
        return bench::fail("paplay did not start");
    const auto stopPlayer = qScopeGuard([&player] {
        player.kill();
        player.waitForFinished(5000);
    });

    test::FakeHttpServer office;
    if (!office.listen())
        return bench::fail("the loopback server did not start");
    office.setHandler([](const test::RecordedRequest &request) {
        return test::ScriptedReply::json(request.path == "/transcribe" ? R"({"text":""})" : "{}");
    });
    {
        JsonSettingsStore store(AppPaths::settingsFilePath());
        Preferences preferences(store);
        bench::chooseLiveDictation(preferences, STTProvider::officeServer);
        preferences.setTranscriptionEngine(TranscriptionEngine::batch);
        preferences.setOfficeServerURL(office.url(QStringLiteral("/")).toString());
    }
    if (!SecretServiceKeychainStore().set("bench-office-token", KeychainAccounts::service,
                                          KeychainAccounts::officeServerToken))
        return bench::fail("the keyring did not take the office server's token");

    AppRoot::Options options;
    options.autostart = true;
    options.withShell = false;
    options.updateFeedUrl = QString::fromUtf8(BuildConfig::updateFeedUrl);
    options.quitGate = &QuitGate::shared();
    bool quitOver = false;
    auto murvane = std::make_unique<MurvaneApp>(linuxPlatformBackends(QCoreApplication::applicationFilePath()), options,
                                                bench::delegateEnvironment(quitOver));
    AppRoot &root = murvane->root();
    murvane->launch();
    const auto quit = qScopeGuard([&] { bench::quitAsUser(murvane, quitOver); });
    AppState &state = root.appState();
    if (!QTest::qWaitFor([] { return appLog().contains(QStringLiteral("event tap installed")); }, 30000))
        return bench::fail("the app does not watch the key");
    QTest::qWait(2000);

    Display *keys = XOpenDisplay(nullptr);
    if (!keys)
        return bench::fail("no X display");
    const auto closeKeys = qScopeGuard([keys] { XCloseDisplay(keys); });
    const unsigned altL = XKeysymToKeycode(keys, XK_Alt_L);

    static const QRegularExpression stopLine(QStringLiteral("STOP\\. pcmBytes=(\\d+)"));
    static const QRegularExpression beginsLine(QStringLiteral("the take's audio begins (-?\\d+) ms after the key"));
    const auto take = [&](bool holdMainThread) -> std::optional<Take> {
        if (!QTest::qWaitFor([&] { return state.stateKind() == DictationStateKind::idle; }, 30000))
            return std::nullopt;
        QTest::qWait(500);
        const qsizetype logStart = appLog().size();
        Clock::time_point downAt;
        if (holdMainThread) {
            // The key goes down while the main thread is busy for a second.
            std::thread press([&] {
                std::this_thread::sleep_for(50ms);
                downAt = sendKey(keys, altL, true);
            });
            QThread::msleep(1050);
            press.join();
        } else {
            downAt = sendKey(keys, altL, true);
        }
        QTest::qWait(int(holdMs - ms(Clock::now() - downAt)));
        const Clock::time_point upAt = sendKey(keys, altL, false);
        QString log;
        if (!QTest::qWaitFor([&] { return stopLine.match(log = appLog().mid(logStart)).hasMatch(); }, 30000))
            return std::nullopt;
        if (printLog) {
            for (const QString &line : log.split(QLatin1Char('\n'))) {
                if (line.contains(QLatin1String("[hotkey]")) || line.contains(QLatin1String("[audio]")))
                    std::printf("    %s\n", qPrintable(line));
            }
        }
        Take result;
        result.heldMs = ms(upAt - downAt);
        result.recordedMs = stopLine.match(log).captured(1).toDouble() / 32.0;
        const QRegularExpressionMatch begins = beginsLine.match(log);
        result.audioBeginsMs = begins.hasMatch() ? begins.captured(1).toDouble() : result.heldMs - result.recordedMs;
        return result;
    };

    for (const bool held : {false, true}) {
        std::vector<Take> results;
        for (int i = 0; i < takes; ++i) {
            const std::optional<Take> result = take(held);
            if (!result)
                return bench::fail("a take did not end");
            results.push_back(*result);
        }
        report(held ? "main thread held 1 s at the key-down" : "main thread idle", results);
    }
    return 0;
}
