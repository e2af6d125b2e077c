// The real executable's anonymous memory over a day's takes, made the way a user makes them: the
// app started as at login (no window), a tray of the benchmark's own (XEmbed), a sound server with
// a virtual microphone (its sink the default one, where the app's sound cues play), the
// provider answering from loopback, a text window in front that the text is pasted into; the
// dictation key held with xdotool while speech plays into the microphone. Once each take has
// settled (the overlay hidden, the paste done), the app's RssAnon and VmRSS; then its growth per
// take over takes 1-10 and 11-N, fitted by least squares, and what it grew from take 10 to the last.
// A plain executable, run inside scripts/desktop-session (a test build: the app takes the
// provider's loopback addresses from the environment only there):
//   bench_app_memory [--provider office|deepgram|cloud] [--takes N] [--executable PATH] [--cues default|speakers]
//                    [--into window|mousepad]
//                    [--attach "heaptrack -o FILE -p"] [--kill 1] [--smaps 1] [--wrap "heaptrack -o FILE"]
//                    [--window N]
// office uploads each take whole to an office server on loopback (the default); deepgram streams
// it over a WebSocket; cloud uploads it whole to the maker's cloud. --executable runs another
// build of the app (MURVANE_EXECUTABLE too), for a figure from before a change. --cues speakers
// sends the cues to speakers of their own instead, so the microphone hears only the speech. --into
// mousepad pastes into a real GTK editor (which the app then reads over the accessibility bus)
// rather than the tests' text window. --attach runs
// the command (split at spaces) with the app's pid after the tenth take, so a heap profiler sees
// what takes 11-N keep; --kill 1 ends the app with SIGKILL rather than letting it quit, so what it
// still holds then is left as the profiler's "leaked". --wrap starts the app under the command
// instead (a profiler that sees the whole run: what every take keeps shows up as "leaked"
// allocations counted once per take). --smaps 1 prints, at the end, which of the
// app's mappings gained or lost anonymous memory between take 10 and the last take (the heap, a
// thread's malloc arena, a stack, a driver's buffer), so growth outside malloc shows where it is,
// and has the app print malloc's own statistics per arena (in use against held) at both points
// (gdb's visits copy a few code pages: +4 KiB each in libc, ld.so and the like are its own).
// --window N, after the takes, opens the main window N times (a second launch, as from the
// desktop's menu), lets Home draw and closes it through the window manager: what each close leaves
// over the takes' own level, with the graphics stack the overlay loaded already there (goal: at
// most 10 MiB anonymous); with --smaps 1, in which mappings.

#include "Platform/Secret/SecretServiceKeychainStore.h"
#include "Settings/Preferences.h"
#include "Settings/SettingsStore.h"
#include "Support/AppPaths.h"
#include "Support/KeychainStore.h"
#include "testlib/DesktopCommands.h"
#include "testlib/FakeHttpServer.h"
#include "testlib/FakeWebSocketServer.h"
#include "testlib/GtkEditorProcess.h"
#include "testlib/PrivatePulseServer.h"
#include "testlib/TempHome.h"
#include "testlib/TextWindowProcess.h"

#include "DesktopTake.h"
#include "ProcessMappings.h"
#include "ProcessMemory.h"
#include "XEmbedTrayHost.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QUrl>
#include <QTest>

#include <QDir>
#include <QMap>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace murvane;
using namespace std::chrono_literals;

namespace {

const QString spokenText = QStringLiteral("send the report by Friday");

QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// How many lines of the app's log contain `needle`.
int logCount(const QString &needle)
{
    return int(readAll(AppPaths::logFilePath()).count(needle));
}

// A field of a process's status in KiB ("RssAnon", "VmRSS"); -1 when it cannot be read.
long statusKiB(qint64 pid, const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

long anonymousKiB(qint64 pid)
{
    return statusKiB(pid, "RssAnon");
}

// The process below `ancestor` (at any depth) that runs `executable`; 0 when there is none.
qint64 descendantRunning(qint64 ancestor, const QString &executable)
{
    const auto parentOf = [](const QString &pid) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return qint64(0);
        const QByteArray text = stat.readAll();
        return text.mid(text.lastIndexOf(')') + 2).split(' ').value(1).toLongLong();
    };
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        entry.toLongLong(&number);
        if (!number || QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(entry)) != executable)
            continue;
        for (qint64 up = parentOf(entry); up > 1; up = parentOf(QString::number(up))) {
            if (up == ancestor)
                return entry.toLongLong();
        }
    }
    return 0;
}

// How many threads a process runs; -1 when it cannot be read.
int threadCount(qint64 pid)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    return tasks.exists() ? int(tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot).size()) : -1;
}

// malloc_stats() called in the app through gdb: it prints, on the app's standard error, each
// arena's memory held and in use; and each thread's arena (with the C library's debugging
// symbols), so a mapping that grows can be put down to a thread.
void printMallocStats(qint64 pid, const char *when)
{
    std::printf("malloc per arena, %s (on the app's standard error):\n", when);
    std::fflush(stdout);
    QProcess gdb;
    gdb.setProcessChannelMode(QProcess::ForwardedChannels);
    gdb.start(QStringLiteral("gdb"), {"-p", QString::number(pid), "-batch", "-nx", "-ex", "call (void)malloc_stats()",
                                      "-ex", "thread apply all p thread_arena"});
    if (!gdb.waitForFinished(60000))
        test::stopProcess(gdb);
}

// Opens the main window with a second launch, lets Home draw, and closes it as the window
// manager's close button does (WM_DELETE_WINDOW); waits until it is gone.
bool openAndCloseMainWindow(const QString &executable, const QProcessEnvironment &environment)
{
    QProcess second;
    second.setProcessEnvironment(environment);
    second.setStandardOutputFile(QProcess::nullDevice());
    second.setStandardErrorFile(QProcess::nullDevice());
    second.start(executable, {});
    if (!second.waitForFinished(10000))
        return false;
    const auto shownWindow = [] {
        const std::optional<QString> found = test::runCommand(
            QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", "^Murvane$"});
        return found ? found->split(QLatin1Char('\n'), Qt::SkipEmptyParts).value(0).toULong() : 0UL;
    };
    Window window = 0;
    if (!QTest::qWaitFor([&] { return (window = shownWindow()) != 0; }, 20000))
        return false;
    QTest::qWait(4000); // Home drawn
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", xlib::False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", xlib::False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, xlib::False, NoEventMask, &event);
    XSync(display, xlib::False);
    XCloseDisplay(display);
    return QTest::qWaitFor([&] { return shownWindow() == 0; }, 10000);
}

int fail(const char *what)
{
    std::fprintf(stderr, "%s\n", what);
    const QString log = readAll(AppPaths::logFilePath());
    if (!log.isEmpty())
        std::fprintf(stderr, "app log (end):\n%s\n", qPrintable(log.right(4000)));
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QString provider = QStringLiteral("office");
    QString executable = qEnvironmentVariable("MURVANE_EXECUTABLE", QStringLiteral(MURVANE_EXECUTABLE_PATH));
    bench::CueSink cues = bench::CueSink::defaultSink;
    bool intoEditor = false;
    int takes = 40;
    QStringList attach;
    QStringList wrap;
    bool killAtEnd = false;
    bool smaps = false;
    int windowOpenings = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--provider") == 0)
            provider = QString::fromLocal8Bit(argv[i + 1]);
        else if (std::strcmp(argv[i], "--takes") == 0)
            takes = std::max(12, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--attach") == 0)
            attach = QString::fromLocal8Bit(argv[i + 1]).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        else if (std::strcmp(argv[i], "--wrap") == 0)
            wrap = QString::fromLocal8Bit(argv[i + 1]).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        else if (std::strcmp(argv[i], "--kill") == 0)
            killAtEnd = std::strcmp(argv[i + 1], "1") == 0;
        else if (std::strcmp(argv[i], "--smaps") == 0)
            smaps = std::strcmp(argv[i + 1], "1") == 0;
        else if (std::strcmp(argv[i], "--executable") == 0)
            executable = QString::fromLocal8Bit(argv[i + 1]);
        else if (std::strcmp(argv[i], "--into") == 0)
            intoEditor = std::strcmp(argv[i + 1], "mousepad") == 0;
        else if (std::strcmp(argv[i], "--window") == 0)
            windowOpenings = std::max(0, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--cues") == 0)
            cues = std::strcmp(argv[i + 1], "speakers") == 0 ? bench::CueSink::ownSpeakers : bench::CueSink::defaultSink;
    }
    const STTProvider sttProvider = provider == QLatin1String("office") ? STTProvider::officeServer
                                  : provider == QLatin1String("deepgram") ? STTProvider::deepgram
                                                                          : STTProvider::qorCloud;
    if (provider != QLatin1String("office") && provider != QLatin1String("deepgram") && provider != QLatin1String("cloud")) {
        std::fprintf(stderr, "--provider office, deepgram or cloud\n");
        return 2;
    }
    executable = QFileInfo(executable).canonicalFilePath();
    if (!QFileInfo(executable).isExecutable()) {
        std::fprintf(stderr, "bench_app_memory: no executable at the given path (--executable PATH)\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    if (!qEnvironmentVariableIsSet("MURVANE_TEST_SECRET_SERVICE"))
        return fail("run inside scripts/desktop-session (a session bus with an unlocked keyring)");

    test::TempHome home;
    bench::XEmbedTrayHost tray;
    if (const std::string problem = tray.start(); !problem.empty())
        return fail(problem.c_str());
    test::PrivatePulseServer pulse;
    const QString speech = home.path() + QStringLiteral("/speech.wav");
    if (const std::optional<QString> problem = bench::prepareSound(pulse, speech, cues))
        return fail(qPrintable(*problem));

    test::FakeHttpServer server;
    test::FakeWebSocketServer stream;
    if (!server.listen() || !stream.listen())
        return fail("the loopback servers did not start");
    server.setHandler([](const test::RecordedRequest &request) {
        if (request.path == "/v1/dictate" || request.path == "/office/transcribe")
            return test::ScriptedReply::json(R"({"text":")" + spokenText.toUtf8() + R"("})");
        return test::ScriptedReply::json("{}");
    });
    bench::answerLikeDeepgram(stream, spokenText.toUtf8());

    {
        JsonSettingsStore store(AppPaths::settingsFilePath());
        Preferences preferences(store);
        bench::chooseLiveDictation(preferences, sttProvider);
        preferences.setQorCloudURL(server.url(QStringLiteral("/")).toString());
        preferences.setOfficeServerURL(server.url(QStringLiteral("/office")).toString());
    }
    SecretServiceKeychainStore keyring;
    if (!keyring.set("bench-deepgram-key", KeychainAccounts::service, KeychainAccounts::deepgramApiKey).hasValue()
        || !keyring.set("bench-cloud-token", KeychainAccounts::service, KeychainAccounts::qorCloudToken).hasValue()
        || !keyring.set("bench-office-token", KeychainAccounts::service, KeychainAccounts::officeServerToken).hasValue())
        return fail("the keyring did not take the provider's key");

    // The window the text is pasted into, in front.
    qputenv("MURVANE_TEXT_WINDOW", MURVANE_TEXT_WINDOW_PATH);
    test::TextWindowProcess target;
    test::GtkEditorProcess editor;
    if (intoEditor) {
        if (!editor.start(home.path()))
            return fail(qPrintable(QStringLiteral("mousepad did not start: ") + editor.error()));
    } else if (!target.start()) {
        return fail("the text window did not start");
    }

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("MURVANE_TEST_PROVIDER_URL"), server.url(QStringLiteral("/")).toString());
    environment.insert(QStringLiteral("MURVANE_TEST_PROVIDER_STREAM_URL"), stream.url(QStringLiteral("/")).toString());
    QProcess murvane;
    murvane.setProcessEnvironment(environment);
    murvane.setProcessChannelMode(QProcess::ForwardedChannels);
    if (wrap.isEmpty())
        murvane.start(executable, {QStringLiteral("--autostart")});
    else
        murvane.start(wrap.first(), wrap.mid(1) << executable << QStringLiteral("--autostart"));
    const auto started = bench::XEmbedTrayHost::Clock::now();
    if (!murvane.waitForStarted(5000))
        return fail("the app did not start");
    QProcess profiler;
    profiler.setProcessChannelMode(QProcess::ForwardedChannels);
    qint64 appPid = 0; // the app itself, below a wrapping command
    const auto stop = qScopeGuard([&] {
        if (appPid > 0 && appPid != murvane.processId()) {
            ::kill(pid_t(appPid), killAtEnd ? SIGKILL : SIGTERM);
            if (!QTest::qWaitFor([&] { return !QFile::exists(QStringLiteral("/proc/%1").arg(appPid)); }, 30000))
                std::fprintf(stderr, "the app did not end within 30 s\n");
        }
        if (killAtEnd)
            murvane.kill();
        else
            murvane.terminate(); // its own way out
        if (!murvane.waitForFinished(30000))
            test::stopProcess(murvane);
        // The profiler writes its data once the app has gone.
        if (profiler.state() != QProcess::NotRunning && !profiler.waitForFinished(600000))
            test::stopProcess(profiler);
    });
    if (!QTest::qWaitFor([] { return logCount(QStringLiteral("keyring opened")) > 0; }, 60000))
        return fail("the app did not open the keyring");
    if (!tray.waitForDock(started, 30s))
        return fail("the app's icon did not dock in the tray");
    appPid = wrap.isEmpty() ? murvane.processId() : descendantRunning(murvane.processId(), executable);
    const qint64 pid = appPid;
    if (pid <= 0)
        return fail("the app's process was not found below the wrapping command");
    QTest::qWait(3000);
    const long atRest = anonymousKiB(pid);
    std::printf("%s: at rest anonymous %.2f MiB, resident %.2f MiB\n", qPrintable(provider), double(atRest) / 1024.0,
                double(statusKiB(pid, "VmRSS")) / 1024.0);

    std::vector<long> anonymous;
    std::vector<long> resident;
    QMap<QByteArray, bench::Mapping> atTakeTen;
    for (int i = 1; i <= takes; ++i) {
        if (!intoEditor) {
            target.send(QStringLiteral("set"), QStringLiteral("field"), QString());
            target.clearLines();
        }
        const int successes = logCount(QStringLiteral("finish(.success)"));
        const int restores = logCount(QStringLiteral("restore decision"));
        if (!bench::holdKeyWhileSpeaking(speech))
            return fail("the key could not be held or the speech did not play");
        // Generous: under a heap profiler a take is many times slower.
        if (!QTest::qWaitFor([&] { return logCount(QStringLiteral("finish(.success)")) > successes; }, 120000))
            return fail("the take did not succeed");
        if (!QTest::qWaitFor([&] { return logCount(QStringLiteral("restore decision")) > restores; }, 60000))
            return fail("the paste did not finish");
        if (!intoEditor && !QTest::qWaitFor([&] { return target.fieldText().contains(spokenText, Qt::CaseInsensitive); }, 10000))
            std::fprintf(stderr, "take %d: the text window did not report the text\n", i);
        // The outcome shown, the overlay hidden and its memory given back.
        QTest::qWait(4000);
        server.forgetRequests();
        stream.forgetFrames();
        const long now = anonymousKiB(pid);
        anonymous.push_back(now);
        resident.push_back(statusKiB(pid, "VmRSS"));
        if (i == 10 && smaps) {
            atTakeTen = bench::mappings(pid);
            printMallocStats(pid, "take 10");
        }
        if (i == 10 && !attach.isEmpty()) {
            profiler.start(attach.first(), attach.mid(1) << QString::number(pid));
            QTest::qWait(15000); // injected and recording
        }
        std::printf("take %-3d anonymous %7.2f MiB (%+6.2f), resident %7.2f MiB, %d threads\n", i, double(now) / 1024.0,
                    double(now - atRest) / 1024.0, double(resident.back()) / 1024.0, threadCount(pid));
        std::fflush(stdout);
    }
    if (smaps) {
        bench::printMappingChanges(atTakeTen, bench::mappings(pid), "take 10 to the last take");
        printMallocStats(pid, "the last take");
    }
    constexpr int warmUp = 10;
    std::printf("anonymous per take: takes 1-10 %+6.3f MiB, takes 11-%d %+6.3f MiB\n",
                bench::slopeMiB({anonymous.begin(), anonymous.begin() + warmUp}), takes,
                bench::slopeMiB({anonymous.begin() + warmUp, anonymous.end()}));
    std::printf("from take %d to take %d: anonymous %+.2f MiB, resident %+.2f MiB\n", warmUp, takes,
                double(anonymous.back() - anonymous[warmUp - 1]) / 1024.0,
                double(resident.back() - resident[warmUp - 1]) / 1024.0);
    if (windowOpenings > 0) {
        QTest::qWait(5000);
        const long afterTakes = anonymousKiB(pid);
        const QMap<QByteArray, bench::Mapping> takesOnly = smaps ? bench::mappings(pid) : QMap<QByteArray, bench::Mapping>();
        std::printf("after the takes: anonymous %.2f MiB\n", double(afterTakes) / 1024.0);
        for (int opening = 1; opening <= windowOpenings; ++opening) {
            if (!openAndCloseMainWindow(executable, environment))
                return fail("the main window did not open and close");
            QTest::qWait(6000); // released, and its memory given back
            const long now = anonymousKiB(pid);
            std::printf("window opened and closed (%d): anonymous %.2f MiB, %+.2f MiB over the takes' level "
                        "(goal <= +10)\n",
                        opening, double(now) / 1024.0, double(now - afterTakes) / 1024.0);
            std::fflush(stdout);
        }
        if (smaps)
            bench::printMappingChanges(takesOnly, bench::mappings(pid), "the takes' level to the window closed");
    }
    return 0;
}
