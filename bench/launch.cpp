// Launch time, idle memory and idle wake-ups of the real murvane executable.
// Run inside scripts/desktop-session:
//   bench_launch [--runs N] [--idle-seconds S] [--executable PATH] [--first-launch]
// Each run starts the app in a fresh temporary home with its own system tray host on the session's
// display and times exec → "tray icon shown" (the log line's time stamp) and exec → the tray's dock
// request. The last run then stays up: its VmRSS 10 s after exec, and each thread's context
// switches over the following idle window. The app is stopped with SIGTERM after every run.
// By default each run is a login launch of the version that ran last, which opens no window;
// --first-launch starts it as a person would the first time, with the main window open.
// Exits non-zero only when a measurement could not be taken; missed goals are only reported.

#include "AppHome.h"
#include "Support/AppPaths.h"
#include "ThreadWakeups.h"
#include "XEmbedTrayHost.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <optional>

using namespace murvane;
using namespace murvane::bench;
using Clock = std::chrono::steady_clock;

namespace {

// Launch goal for the median of the "tray icon shown" line in ms after exec; missing it is only
// reported as MISSED and never changes the exit code.
constexpr double launchGoalMs = 300;
constexpr double idleRssGoalMiB = 60;
// Seconds after exec, not after the tray line, at which the idle RSS is read; a run whose tray
// line came later than this reads it at once.
constexpr int rssAfterSeconds = 10;

// The time stamp of the first log line that contains `needle`, in ms since the epoch.
std::optional<qint64> logLineTime(const QByteArray &log, const QByteArray &needle)
{
    // Scans in file order and returns the first matching line with a valid time stamp; a matching
    // line whose stamp does not parse is skipped, not treated as a failure.
    for (const QByteArray &line : log.split('\n')) {
        if (!line.contains(needle))
            continue;
        // The first 23 characters hold the stamp: 10 for the date, 1 space and 12 for the time
        // with milliseconds, read in local time to compare with QDateTime::currentMSecsSinceEpoch.
        const QDateTime at = QDateTime::fromString(QString::fromLatin1(line.left(23)), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        if (at.isValid())
            return at.toMSecsSinceEpoch();
    }
    return std::nullopt;
}

double msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

struct Percentiles {
    double median = 0, min = 0, max = 0;
};

// Takes the vector by value so the caller's samples stay unsorted; callers must not pass an empty
// vector, which row() guards against.
Percentiles summarise(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    // Odd counts take the middle value; even counts average the two middle ones, e.g. {10, 20, 30,
    // 40} gives (20 + 30) / 2 = 25.
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {median, values.front(), values.back()};
}

// Both line times are wall-clock ms from the exec stamp, because the log's stamps are wall-clock;
// dockMs is on the steady clock and stays empty when no dock request came within 5 s.
struct RunResult {
    double startedLineMs = 0;
    double trayLineMs = 0;
    std::optional<double> dockMs;
    QString exit; // how the app ended after SIGTERM
    bool cleanExit = false;
    QString error; // set when the run could not be measured
};

// The three RSS fields stay -1 until read; before and after map thread ids to their samples at the
// start and end of the idle window.
struct IdleResult {
    qint64 pid = 0;
    qint64 rssKiB = -1, rssAnonKiB = -1, rssFileKiB = -1;
    double windowSeconds = 0;
    bool windowOpened = false; // the idle figures then include the main window
    QMap<qint64, ThreadSample> before, after;
};

// Drives one launch per run() call, each in its own temporary home, while the tray host is shared
// by every run.
class LaunchBench {
public:
    LaunchBench(QString executable, XEmbedTrayHost &tray, bool firstLaunch)
        : m_executable(std::move(executable))
        , m_tray(tray)
        , m_firstLaunch(firstLaunch)
    {
    }

    // A non-null idle asks this run to stay up for the RSS reading and the idle window, which adds
    // about rssAfterSeconds plus idleSeconds to it.
    RunResult run(std::optional<IdleResult> *idle, int idleSeconds)
    {
        RunResult result;
        QTemporaryDir home;
        if (!home.isValid()) {
            result.error = QStringLiteral("cannot create a temporary home");
            return result;
        }
        // The settings and log paths are looked up through AppPaths only after this call, so each
        // run writes its own log rather than reading an earlier run's lines.
        pointHomeAt(home.path());
        if (!writeLaunchSettings(m_firstLaunch)) {
            result.error = QStringLiteral("cannot write ") + AppPaths::settingsFilePath();
            return result;
        }

        QProcess app;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")); // the tray needs the display
        app.setProcessEnvironment(environment);
        // Stdout and stderr share one file, stderr appended, so a failed start-up can quote the
        // tail of both.
        app.setStandardOutputFile(home.filePath(QStringLiteral("output.txt")));
        app.setStandardErrorFile(home.filePath(QStringLiteral("output.txt")), QIODevice::Append);
        app.setProgram(m_executable);
        if (!m_firstLaunch)
            app.setArguments({QStringLiteral("--autostart")});

        const QString logPath = AppPaths::logFilePath();
        // The wall stamp is taken next to the steady one, just before start(), so the log's stamps
        // and the dock time share one origin.
        const qint64 execWallMs = QDateTime::currentMSecsSinceEpoch();
        const Clock::time_point execAt = Clock::now();
        app.start();
        if (!app.waitForStarted(5000)) {
            result.error = QStringLiteral("could not start %1: %2").arg(m_executable, app.errorString());
            return result;
        }

        // The log lines are written on the app's log queue: poll until the tray line arrives.
        QByteArray log;
        const Clock::time_point deadline = execAt + std::chrono::seconds(20);
        // Stops on the tray line, on the no-tray line, after 20 s, or when the app ends,
        // re-reading the whole log every 2 ms.
        while (!log.contains("tray icon shown") && !log.contains("no system tray") && Clock::now() < deadline
               && app.state() == QProcess::Running) {
            QThread::msleep(2);
            log = readProcFile(logPath);
        }
        const std::optional<qint64> startedAt = logLineTime(log, " started (pid ");
        const std::optional<qint64> trayAt = logLineTime(log, "tray icon shown");
        // Both lines are needed; the error names the likeliest cause and adds up to 2000
        // characters of the app's own output.
        if (!trayAt || !startedAt) {
            result.error = log.contains("no system tray") ? QStringLiteral("the app saw no system tray")
                           : app.state() != QProcess::Running ? QStringLiteral("the app ended during start-up")
                                                              : QStringLiteral("no \"tray icon shown\" line within 20 s");
            result.error += QStringLiteral("\n  output: ") + QString::fromUtf8(readProcFile(home.filePath(QStringLiteral("output.txt"))).right(2000));
            stop(app, result);
            return result;
        }
        // Example: exec stamped at T and the tray line stamped at T + 240 gives trayLineMs 240.
        result.startedLineMs = double(*startedAt - execWallMs);
        result.trayLineMs = double(*trayAt - execWallMs);
        if (const auto docked = m_tray.waitForDock(execAt, std::chrono::seconds(5)))
            result.dockMs = msBetween(execAt, *docked);

        if (idle) {
            IdleResult measured;
            const qint64 pid = app.processId();
            measured.pid = pid;
            // RSS, anonymous and file-backed figures come from a single read of
            // /proc/<pid>/status, so they describe one moment.
            sleepUntil(execAt + std::chrono::seconds(rssAfterSeconds));
            const QByteArray status = readProcFile(QStringLiteral("/proc/%1/status").arg(pid));
            measured.rssKiB = statusField(status, "VmRSS");
            measured.rssAnonKiB = statusField(status, "RssAnon");
            measured.rssFileKiB = statusField(status, "RssFile");
            const QByteArray logSoFar = readProcFile(logPath);
            // Either log text means a main window was shown, so the idle figures are flagged as
            // including it.
            measured.windowOpened = logSoFar.contains(" open=true") || logSoFar.contains("opening customer main window");
            measured.before = sampleThreads(pid);
            const Clock::time_point windowStart = Clock::now();
            sleepUntil(windowStart + std::chrono::seconds(idleSeconds));
            measured.after = sampleThreads(pid);
            // The measured elapsed time, not idleSeconds, becomes the divisor for the per-second
            // rates, so a late wake-up from the sleep does not inflate them.
            measured.windowSeconds = msBetween(windowStart, Clock::now()) / 1000;
            // The partial figures are still handed back; main prints them only when the RSS was
            // read and threads were sampled after the window.
            if (measured.rssKiB < 0 || measured.before.isEmpty() || measured.after.isEmpty())
                result.error = QStringLiteral("cannot read /proc/%1 (did the app end?)").arg(pid);
            *idle = measured;
        }
        stop(app, result);
        return result;
    }

private:
    // Returns at once when the moment has already passed, so it never sleeps for a negative span.
    static void sleepUntil(Clock::time_point at)
    {
        const Clock::time_point now = Clock::now();
        if (at > now)
            QThread::usleep(static_cast<unsigned long>(std::chrono::duration_cast<std::chrono::microseconds>(at - now).count()));
    }

    // SIGTERM, then SIGKILL after 5 s. A default SIGTERM death counts as clean; any other
    // signal, a non-zero exit or a hang does not.
    static void stop(QProcess &app, RunResult &result)
    {
        // An app that ended by itself leaves cleanExit false.
        if (app.state() == QProcess::NotRunning) {
            result.exit = QStringLiteral("had already ended");
            return;
        }
        const Clock::time_point termAt = Clock::now();
        app.terminate();
        // A hang is reported as killed and never counts as clean.
        if (!app.waitForFinished(5000)) {
            app.kill();
            app.waitForFinished(5000);
            result.exit = QStringLiteral("still running 5 s after SIGTERM (killed)");
            return;
        }
        const QString after = QStringLiteral(" after %1 ms").arg(msBetween(termAt, Clock::now()), 0, 'f', 0);
        if (app.exitStatus() == QProcess::CrashExit) {
            // On Unix a crash exit's code is the signal that ended the process.
            result.cleanExit = app.exitCode() == 15;
            result.exit = QStringLiteral("ended by signal %1").arg(app.exitCode()) + after;
        } else {
            result.cleanExit = app.exitCode() == 0;
            result.exit = QStringLiteral("exit code %1").arg(app.exitCode()) + after;
        }
    }

    QString m_executable;
    XEmbedTrayHost &m_tray;
    bool m_firstLaunch;
};

QString verdict(bool met)
{
    return met ? QStringLiteral("met") : QStringLiteral("MISSED");
}

void printLine(const QString &text)
{
    std::printf("%s\n", qPrintable(text));
}

void printIdle(const IdleResult &idle)
{
    const qint64 pid = idle.pid;
    const double rssMiB = idle.rssKiB / 1024.0;
    printLine(QStringLiteral("\nIdle RSS %1 s after exec: %2 MiB (anon %3 MiB, file-backed %4 MiB); goal <= %5 MiB: %6")
                  .arg(rssAfterSeconds)
                  .arg(rssMiB, 0, 'f', 1)
                  .arg(idle.rssAnonKiB / 1024.0, 0, 'f', 1)
                  .arg(idle.rssFileKiB / 1024.0, 0, 'f', 1)
                  .arg(idleRssGoalMiB, 0, 'f', 0)
                  .arg(verdict(rssMiB <= idleRssGoalMiB)));

    if (idle.windowOpened)
        printLine(QStringLiteral("Note: the launch opened the main window; the idle figures include it."));

    // Clock ticks per second, passed to threadRates with the window length to turn the samples
    // into per-second rates and CPU ms.
    const double ticksPerSecond = double(sysconf(_SC_CLK_TCK));
    printLine(QStringLiteral("\nIdle wake-ups over %1 s (context switches per second, voluntary + involuntary):")
                  .arg(idle.windowSeconds, 0, 'f', 1));
    printLine(QStringLiteral("%1 %2 %3 %4 %5  %6")
                  .arg(QStringLiteral("tid"), 8)
                  .arg(QStringLiteral("thread"), -16)
                  .arg(QStringLiteral("vol/s"), 7)
                  .arg(QStringLiteral("invol/s"), 8)
                  .arg(QStringLiteral("cpu ms"), 7)
                  .arg(QStringLiteral("whose")));
    double oursPerSecond = 0;
    for (auto it = idle.after.cbegin(); it != idle.after.cend(); ++it) {
        const ThreadSample before = idle.before.value(it.key()); // a thread born in the window counts from 0
        const auto [voluntary, involuntary, cpuMs] = threadRates(before, *it, idle.windowSeconds, ticksPerSecond);
        const QString owner = threadOwner(it.key(), pid, it->name);
        // Only threads whose owner label starts with ours, main or unnamed add to the wake-up
        // total checked against the goal; the rest are listed but not counted.
        if (owner.startsWith(QLatin1String("ours")) || owner.startsWith(QLatin1String("main"))
            || owner.startsWith(QLatin1String("unnamed")))
            oursPerSecond += voluntary + involuntary;
        printLine(QStringLiteral("%1 %2 %3 %4 %5  %6%7")
                      .arg(it.key(), 8)
                      .arg(it->name, -16)
                      .arg(voluntary, 7, 'f', 2)
                      .arg(involuntary, 8, 'f', 2)
                      .arg(cpuMs, 7, 'f', 0)
                      .arg(owner, idle.before.contains(it.key()) ? QString() : QStringLiteral(" (started in the window)")));
    }
    // Threads present before the window but gone after it have no rate and are only named.
    for (auto it = idle.before.cbegin(); it != idle.before.cend(); ++it) {
        if (!idle.after.contains(it.key()))
            printLine(QStringLiteral("%1 %2 ended during the window").arg(it.key(), 8).arg(it->name, -16));
    }
    printLine(QStringLiteral("Main, unnamed and our threads: %1 wake-ups/s; goal 0: %2")
                  .arg(oursPerSecond, 0, 'f', 2)
                  .arg(verdict(oursPerSecond < 0.05)));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    int runs = 10;
    int idleSeconds = 10;
    // The environment variable overrides the path compiled in; --executable overrides both.
    QString executable = qEnvironmentVariable("MURVANE_EXECUTABLE", QStringLiteral(MURVANE_EXECUTABLE_PATH));
    bool firstLaunch = false;
    const QStringList arguments = QCoreApplication::arguments();
    for (int i = 1; i < arguments.size(); ++i) {
        const QString option = arguments[i];
        if (option == QLatin1String("--first-launch")) {
            firstLaunch = true;
            continue;
        }
        // Every option other than --first-launch takes the next argument as its value, unknown
        // ones included; a missing value reads as 0 and is raised to 1 for the counts.
        const QString value = arguments.value(++i);
        if (option == QLatin1String("--runs"))
            runs = std::max(1, value.toInt());
        else if (option == QLatin1String("--idle-seconds"))
            idleSeconds = std::max(1, value.toInt());
        else if (option == QLatin1String("--executable"))
            executable = value;
    }
    if (!QFileInfo(executable).isExecutable()) {
        std::fprintf(stderr, "bench_launch: %s is not an executable (pass --executable PATH)\n", qPrintable(executable));
        return 2;
    }

    XEmbedTrayHost tray;
    // start() returns an empty string on success and a description of the problem otherwise.
    if (const std::string problem = tray.start(); !problem.empty()) {
        std::fprintf(stderr, "bench_launch: tray host: %s (run inside scripts/desktop-session)\n", problem.c_str());
        return 2;
    }

    LaunchBench bench(executable, tray, firstLaunch);
    std::vector<double> startedLine, trayLine, dock;
    std::optional<IdleResult> idle;
    bool failed = false;
    bool allClean = true;
    printLine(QStringLiteral("%1 %2 %3 %4  %5")
                  .arg(QStringLiteral("run"), 3)
                  .arg(QStringLiteral("started ms"), 11)
                  .arg(QStringLiteral("tray line ms"), 13)
                  .arg(QStringLiteral("docked ms"), 10)
                  .arg(QStringLiteral("after SIGTERM")));
    for (int run = 1; run <= runs; ++run) {
        const bool last = run == runs;
        // Only the last run measures idle state, so the idle report always describes the final
        // launch.
        const RunResult result = bench.run(last ? &idle : nullptr, idleSeconds);
        // A run that could not be measured adds no samples and does not affect allClean, but it
        // makes the exit code 1.
        if (!result.error.isEmpty()) {
            printLine(QStringLiteral("%1  measurement failed: %2").arg(run, 3).arg(result.error));
            failed = true;
            continue;
        }
        allClean = allClean && result.cleanExit;
        startedLine.push_back(result.startedLineMs);
        trayLine.push_back(result.trayLineMs);
        if (result.dockMs)
            dock.push_back(*result.dockMs);
        printLine(QStringLiteral("%1 %2 %3 %4  %5%6")
                      .arg(run, 3)
                      .arg(result.startedLineMs, 11, 'f', 0)
                      .arg(result.trayLineMs, 13, 'f', 0)
                      .arg(result.dockMs ? QString::number(*result.dockMs, 'f', 0) : QStringLiteral("none"), 10)
                      .arg(result.exit, result.cleanExit ? QString() : QStringLiteral("  <- not clean")));
    }
    tray.stop();

    // The summary needs at least one measured run; the dock row can still say "no sample" if no
    // run saw a dock request.
    if (!trayLine.empty()) {
        printLine(QStringLiteral("\nexec -> (median / min / max over %1 runs)").arg(trayLine.size()));
        const auto row = [](const QString &what, const std::vector<double> &values, bool goal) {
            if (values.empty()) {
                printLine(QStringLiteral("  %1: no sample").arg(what, -22));
                return;
            }
            const Percentiles p = summarise(values);
            printLine(QStringLiteral("  %1 %2 / %3 / %4 ms%5")
                          .arg(what, -22)
                          .arg(p.median, 0, 'f', 0)
                          .arg(p.min, 0, 'f', 0)
                          .arg(p.max, 0, 'f', 0)
                          .arg(goal ? QStringLiteral("; goal <= %1 ms: %2").arg(launchGoalMs, 0, 'f', 0).arg(verdict(p.median <= launchGoalMs))
                                    : QString()));
        };
        row(QStringLiteral("\"started\" line:"), startedLine, false);
        row(QStringLiteral("\"tray icon shown\" line:"), trayLine, true);
        row(QStringLiteral("tray's dock request:"), dock, false);
        printLine(allClean ? QStringLiteral("Every run ended cleanly on SIGTERM.")
                           : QStringLiteral("Some runs did not end cleanly on SIGTERM (see above)."));
    }
    // Mirrors the check in run(): an idle result whose RSS or thread samples could not be read is
    // not printed.
    if (idle && idle->rssKiB >= 0 && !idle->after.isEmpty())
        printIdle(*idle);
    // Only failed measurements give a non-zero exit; missed goals and unclean exits are only
    // printed.
    return failed ? 1 : 0;
}
