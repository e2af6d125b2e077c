// Idle wake-ups and resident memory of the real murvane executable, with nothing being said, in
// each way its window can stand: with and without a system tray, the window never opened, open on
// Home, minimized, fully covered by another window, and closed after it was open; and under a
// compositing manager (picom), where X reports no window covered.
// Run inside scripts/desktop-session:
//   bench_idle [--seconds S] [--settle S] [--executable PATH] [--runs tray,notray,composited] [--smaps 1]
// Each figure is read from /proc/PID/task/*: voluntary + involuntary context switches and
// utime + stime over a window of S seconds (default 10), taken `settle` seconds (default 8: what
// the change itself sets off is over by then) after the change, and after the launch once the app
// has used no processor for a second (whatever its start-up does, however long a busy machine
// makes it), with xAI chosen and a stand-in key in the session's keyring (so Home shows the ready
// tone); VmRSS and RssAnon at the start of each window. Three runs, each in a fresh temporary
// home: one with a tray host of the benchmark's own (a login launch: no window, then the window
// opened by a second launch and closed), one without a tray (the window opens at launch; then
// minimized, restored and covered, and closed), and the first again under picom, the window
// covered by a full-screen window before it closes.
// Goals: at most 0.1 wake-ups a second for the whole process wherever nothing of the app's can be
// seen; at rest with the window never opened at most 60 MiB resident; after the window was opened
// and closed at most 10 MiB more anonymous memory than before it was opened. --smaps 1 prints
// which of the app's mappings hold the anonymous memory a closed window left (against the window
// never opened). Exits non-zero only when a measurement could not be taken; missed goals are
// reported.

#include "AppHome.h"
#include "ProcessMappings.h"
#include "Support/AppPaths.h"
#include "ThreadWakeups.h"
#include "XEmbedTrayHost.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

using namespace murvane;
using namespace murvane::bench;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double idleGoalPerSecond = 0.1;
constexpr double restGoalMiB = 60;
constexpr double closedGoalMiB = 10;

void printLine(const QString &text)
{
    std::printf("%s\n", qPrintable(text));
    std::fflush(stdout);
}

bool waitFor(const std::function<bool()> &condition, std::chrono::milliseconds timeout)
{
    const Clock::time_point deadline = Clock::now() + timeout;
    while (!condition()) {
        if (Clock::now() >= deadline)
            return false;
        QThread::msleep(50);
    }
    return true;
}

// The benchmark's own X connection: finds the app's window and moves it as a person would, through
// the window manager.
class Desktop {
public:
    Desktop() : m_display(XOpenDisplay(nullptr)) {}
    ~Desktop()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    Desktop(const Desktop &) = delete;
    Desktop &operator=(const Desktop &) = delete;

    bool isOpen() const { return m_display != nullptr; }

    // Whether a compositing manager runs (it owns _NET_WM_CM_S<screen>).
    bool isComposited()
    {
        const QByteArray selection = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(m_display));
        return XGetSelectionOwner(m_display, atom(selection.constData())) != xlib::None;
    }

    // The managed top-level window of `pid` (_NET_CLIENT_LIST, _NET_WM_PID); 0 when there is none.
    Window windowOf(qint64 pid)
    {
        const Window root = DefaultRootWindow(m_display);
        Window found = 0;
        for (const Window window : windowList(root, "_NET_CLIENT_LIST")) {
            if (cardinal(window, "_NET_WM_PID") == pid)
                found = window;
        }
        return found;
    }

    bool isViewable(Window window)
    {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(m_display, window, &attributes) && attributes.map_state == IsViewable;
    }

    void close(Window window)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = atom("WM_PROTOCOLS");
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(atom("WM_DELETE_WINDOW"));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(m_display, window, xlib::False, NoEventMask, &event);
        XSync(m_display, xlib::False);
    }

    void minimize(Window window)
    {
        XIconifyWindow(m_display, window, DefaultScreen(m_display));
        XSync(m_display, xlib::False);
    }

    // As a pager or task bar asks: the window manager maps it again and raises it.
    void activate(Window window)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = atom("_NET_ACTIVE_WINDOW");
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2;
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(m_display, DefaultRootWindow(m_display), xlib::False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XSync(m_display, xlib::False);
    }

    // A window over the whole screen, above everything; 0 to take it away.
    void cover(bool covered)
    {
        if (!covered) {
            if (m_cover)
                XDestroyWindow(m_display, m_cover);
            m_cover = 0;
            XSync(m_display, xlib::False);
            return;
        }
        const int screen = DefaultScreen(m_display);
        XSetWindowAttributes attributes{};
        attributes.override_redirect = xlib::True;
        attributes.background_pixel = BlackPixel(m_display, screen);
        m_cover = XCreateWindow(m_display, RootWindow(m_display, screen), 0, 0,
                                unsigned(DisplayWidth(m_display, screen)), unsigned(DisplayHeight(m_display, screen)), 0,
                                CopyFromParent, InputOutput, nullptr, CWOverrideRedirect | CWBackPixel, &attributes);
        XMapRaised(m_display, m_cover);
        XSync(m_display, xlib::False);
    }

private:
    Atom atom(const char *name) { return XInternAtom(m_display, name, xlib::False); }

    std::vector<Window> windowList(Window window, const char *property)
    {
        std::vector<Window> windows;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char *data = nullptr;
        if (XGetWindowProperty(m_display, window, atom(property), 0, 4096, xlib::False, XA_WINDOW, &type, &format,
                               &count, &after, &data) == Success && data && format == 32) {
            const auto *ids = reinterpret_cast<const unsigned long *>(data);
            windows.assign(ids, ids + count);
        }
        if (data)
            XFree(data);
        return windows;
    }

    long cardinal(Window window, const char *property)
    {
        long value = -1;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char *data = nullptr;
        if (XGetWindowProperty(m_display, window, atom(property), 0, 1, xlib::False, XA_CARDINAL, &type, &format,
                               &count, &after, &data) == Success && data && format == 32 && count == 1)
            value = long(*reinterpret_cast<const unsigned long *>(data));
        if (data)
            XFree(data);
        return value;
    }

    Display *m_display = nullptr;
    Window m_cover = 0;
};

// What a figure's memory is held to.
enum class MemoryGoal { none, atRest, closedAfterOpen };

struct Figure {
    QString scenario;
    double wakeups = 0;   // per second, the whole process
    double mainWakeups = 0;
    double cpuPercent = 0; // of one core, the whole process
    bool goal = false;     // the ≤ 0.1 a second goal applies
    double rssMiB = 0;
    double anonymousMiB = 0;
    MemoryGoal memoryGoal = MemoryGoal::none;
    double anonymousBeforeOpenMiB = 0; // closedAfterOpen: the same run's figure with the window never opened
};

class IdleBench {
public:
    IdleBench(QString executable, int seconds, int settle, bool smaps)
        : m_executable(std::move(executable))
        , m_seconds(seconds)
        , m_settle(settle)
        , m_smaps(smaps)
    {
    }

    const std::vector<Figure> &figures() const { return m_figures; }

    // A login launch with the benchmark's tray: no window; then the window opened by a second
    // launch, and closed.
    QString runWithTray() { return runWithTrayHost(QStringLiteral("tray"), false); }

    // Without a tray the window opens at launch; minimized, restored under a window that covers it,
    // then closed.
    QString runWithoutTray()
    {
        QProcess app;
        QTemporaryDir home;
        if (QString error = start(app, home); !error.isEmpty())
            return error;
        const auto stopApp = qScopeGuard([&] { stop(app); });
        const Window window = waitForWindow(app.processId());
        if (!window)
            return QStringLiteral("no window opened at a launch without a tray");
        measure(app, QStringLiteral("no tray, window open (Home)"), false);

        m_desktop.minimize(window);
        if (!waitFor([&] { return !m_desktop.isViewable(window); }, std::chrono::seconds(10)))
            return QStringLiteral("the window was not minimized");
        measure(app, QStringLiteral("no tray, window minimized"), true);

        m_desktop.activate(window);
        if (!waitFor([&] { return m_desktop.isViewable(window); }, std::chrono::seconds(10)))
            return QStringLiteral("the minimized window did not come back");
        m_desktop.cover(true);
        measure(app, QStringLiteral("no tray, window fully covered"), true);
        m_desktop.cover(false);

        m_desktop.close(window);
        if (!waitFor([&] { return !m_desktop.windowOf(app.processId()); }, std::chrono::seconds(10)))
            return QStringLiteral("the window did not close");
        measure(app, QStringLiteral("no tray, window closed after open"), true);
        return {};
    }

    // Under a compositing manager (picom) X says no window is covered. As with the tray, the window
    // covered by a window over the whole screen before it closes.
    QString runComposited() { return runWithTrayHost(QStringLiteral("picom"), true); }

    bool hasDisplay() const { return m_desktop.isOpen(); }

private:
    QString runWithTrayHost(const QString &run, bool composited)
    {
        QProcess compositor;
        const auto stopCompositor = qScopeGuard([&] { stop(compositor); });
        if (composited) {
            compositor.setStandardOutputFile(QProcess::nullDevice());
            compositor.setStandardErrorFile(QProcess::nullDevice());
            compositor.start(QStringLiteral("picom"), {QStringLiteral("--backend"), QStringLiteral("xrender"),
                                                       QStringLiteral("--config"), QStringLiteral("/dev/null")});
            if (!compositor.waitForStarted(5000))
                return QStringLiteral("picom did not start (scripts/install-deps installs it)");
            if (!waitFor([&] { return m_desktop.isComposited(); }, std::chrono::seconds(10)))
                return QStringLiteral("picom did not take the compositing manager's selection");
        }

        XEmbedTrayHost tray;
        if (const std::string problem = tray.start(); !problem.empty())
            return QStringLiteral("tray host: ") + QString::fromStdString(problem);
        QProcess app;
        QTemporaryDir home;
        if (QString error = start(app, home); !error.isEmpty())
            return error;
        const auto stopApp = qScopeGuard([&] { stop(app); });
        if (!waitFor([&] { return log().contains("tray icon shown"); }, std::chrono::seconds(20)))
            return QStringLiteral("no \"tray icon shown\" line within 20 s");
        waitUntilQuiet(app.processId());
        const double neverOpened
            = measure(app, run + QStringLiteral(", window never opened"), true, MemoryGoal::atRest).anonymousMiB;

        QProcess second;
        second.setProgram(m_executable);
        second.setStandardOutputFile(QProcess::nullDevice());
        second.setStandardErrorFile(QProcess::nullDevice());
        second.start();
        second.waitForFinished(10000);
        const Window window = waitForWindow(app.processId());
        if (!window)
            return QStringLiteral("a second launch opened no window");
        measure(app, run + QStringLiteral(", window open (Home)"), false);

        if (composited) {
            m_desktop.cover(true);
            measure(app, run + QStringLiteral(", window fully covered"), true);
            m_desktop.cover(false);
        }

        m_desktop.close(window);
        if (!waitFor([&] { return !m_desktop.windowOf(app.processId()); }, std::chrono::seconds(10)))
            return QStringLiteral("the window did not close");
        measure(app, run + QStringLiteral(", window closed after open"), true, MemoryGoal::closedAfterOpen,
                neverOpened);
        return {};
    }

    QString start(QProcess &app, QTemporaryDir &home)
    {
        if (!home.isValid())
            return QStringLiteral("cannot create a temporary home");
        pointHomeAt(home.path());
        // xAI transcribes and cleans up, with a key in the session's keyring (never used: nothing
        // is said), so Home shows the ready tone and its moving wave.
        if (!writeLaunchSettings(false, {{QStringLiteral("sttProvider"), QStringLiteral("grok")}}))
            return QStringLiteral("cannot write ") + AppPaths::settingsFilePath();
        if (!storeProviderKey())
            return QStringLiteral("cannot store a key with secret-tool (run inside scripts/desktop-session)");
        m_logPath = AppPaths::logFilePath();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        app.setProcessEnvironment(environment);
        app.setStandardOutputFile(home.filePath(QStringLiteral("output.txt")));
        app.setStandardErrorFile(home.filePath(QStringLiteral("output.txt")), QIODevice::Append);
        app.setProgram(m_executable);
        app.setArguments({QStringLiteral("--autostart")});
        app.start();
        if (!app.waitForStarted(5000))
            return QStringLiteral("could not start %1: %2").arg(m_executable, app.errorString());
        return {};
    }

    static bool storeProviderKey()
    {
        QProcess tool;
        tool.start(QStringLiteral("secret-tool"), {QStringLiteral("store"), QStringLiteral("--label=Murvane idle benchmark"),
                                                   QStringLiteral("service"), QStringLiteral("com.orlwen.Murvane"),
                                                   QStringLiteral("account"), QStringLiteral("xai-api-key")});
        tool.write("xai-idle-benchmark-key");
        tool.closeWriteChannel();
        return tool.waitForFinished(10000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
    }

    QByteArray log() const { return readProcFile(m_logPath); }

    Window waitForWindow(qint64 pid)
    {
        Window window = 0;
        waitFor([&] { return (window = m_desktop.windowOf(pid)) != 0 && m_desktop.isViewable(window); },
                std::chrono::seconds(20));
        return window;
    }

    // Until the process has used no processor for a second (at most a minute): what its start
    // sets off is over, however long a busy machine makes it.
    static void waitUntilQuiet(qint64 pid)
    {
        const auto cpuTicks = [pid] {
            qint64 ticks = 0;
            for (const ThreadSample &thread : sampleThreads(pid))
                ticks += thread.cpuTicks;
            return ticks;
        };
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(60);
        qint64 before = cpuTicks();
        while (Clock::now() < deadline) {
            QThread::sleep(1);
            const qint64 now = cpuTicks();
            if (now == before)
                return;
            before = now;
        }
    }

    Figure measure(QProcess &app, const QString &scenario, bool goal, MemoryGoal memoryGoal = MemoryGoal::none,
                          double anonymousBeforeOpenMiB = 0)
    {
        QThread::sleep(unsigned(m_settle));
        const qint64 pid = app.processId();
        const QByteArray status = readProcFile(QStringLiteral("/proc/%1/status").arg(pid));
        if (m_smaps && memoryGoal == MemoryGoal::atRest)
            m_neverOpened = mappings(pid);
        if (m_smaps && memoryGoal == MemoryGoal::closedAfterOpen)
            printMappingChanges(m_neverOpened, mappings(pid), "window never opened to closed after open");
        const QMap<qint64, ThreadSample> before = sampleThreads(pid);
        const Clock::time_point from = Clock::now();
        QThread::sleep(unsigned(m_seconds));
        const QMap<qint64, ThreadSample> after = sampleThreads(pid);
        const double seconds = std::chrono::duration<double>(Clock::now() - from).count();
        const double ticksPerSecond = double(sysconf(_SC_CLK_TCK));

        Figure figure{scenario, 0, 0, 0, goal, double(statusField(status, "VmRSS")) / 1024.0,
                      double(statusField(status, "RssAnon")) / 1024.0, memoryGoal, anonymousBeforeOpenMiB};
        printLine(QStringLiteral("\n%1 (%2 s; RSS %3 MiB, anonymous %4 MiB):")
                      .arg(scenario)
                      .arg(seconds, 0, 'f', 1)
                      .arg(figure.rssMiB, 0, 'f', 1)
                      .arg(figure.anonymousMiB, 0, 'f', 1));
        printLine(QStringLiteral("%1 %2 %3 %4 %5  %6")
                      .arg(QStringLiteral("tid"), 8)
                      .arg(QStringLiteral("thread"), -16)
                      .arg(QStringLiteral("vol/s"), 7)
                      .arg(QStringLiteral("invol/s"), 8)
                      .arg(QStringLiteral("cpu %"), 6)
                      .arg(QStringLiteral("whose")));
        for (auto it = after.cbegin(); it != after.cend(); ++it) {
            const ThreadRates rates = threadRates(before.value(it.key()), *it, seconds, ticksPerSecond);
            const double wakeups = rates.voluntary + rates.involuntary;
            const double cpuPercent = rates.cpuMs / seconds / 10;
            figure.wakeups += wakeups;
            figure.cpuPercent += cpuPercent;
            if (it.key() == pid)
                figure.mainWakeups = wakeups;
            if (wakeups == 0 && cpuPercent == 0)
                continue;
            printLine(QStringLiteral("%1 %2 %3 %4 %5  %6")
                          .arg(it.key(), 8)
                          .arg(it->name, -16)
                          .arg(rates.voluntary, 7, 'f', 2)
                          .arg(rates.involuntary, 8, 'f', 2)
                          .arg(cpuPercent, 6, 'f', 1)
                          .arg(threadOwner(it.key(), pid, it->name)));
        }
        printLine(QStringLiteral("  (threads not listed: no wake-up in the window; %1 threads in all)").arg(after.size()));
        m_figures.push_back(figure);
        return figure;
    }

    static void stop(QProcess &app)
    {
        if (app.state() == QProcess::NotRunning)
            return;
        app.terminate();
        if (!app.waitForFinished(5000)) {
            app.kill();
            app.waitForFinished(5000);
        }
    }

    QString m_executable;
    int m_seconds;
    int m_settle;
    bool m_smaps;
    QMap<QByteArray, Mapping> m_neverOpened;
    QString m_logPath;
    Desktop m_desktop;
    std::vector<Figure> m_figures;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    int seconds = 10;
    int settle = 8;
    bool smaps = false;
    QStringList runs = {QStringLiteral("tray"), QStringLiteral("notray"), QStringLiteral("composited")};
    QString executable = qEnvironmentVariable("MURVANE_EXECUTABLE", QStringLiteral(MURVANE_EXECUTABLE_PATH));
    const QStringList arguments = QCoreApplication::arguments();
    for (int i = 1; i < arguments.size(); ++i) {
        const QString option = arguments[i];
        const QString value = arguments.value(++i);
        if (option == QLatin1String("--seconds"))
            seconds = std::max(1, value.toInt());
        else if (option == QLatin1String("--settle"))
            settle = std::max(0, value.toInt());
        else if (option == QLatin1String("--executable"))
            executable = value;
        else if (option == QLatin1String("--runs"))
            runs = value.split(QLatin1Char(','), Qt::SkipEmptyParts);
        else if (option == QLatin1String("--smaps"))
            smaps = value == QLatin1String("1");
    }
    if (!QFileInfo(executable).isExecutable()) {
        std::fprintf(stderr, "bench_idle: %s is not an executable (pass --executable PATH)\n", qPrintable(executable));
        return 2;
    }

    IdleBench bench(executable, seconds, settle, smaps);
    if (!bench.hasDisplay()) {
        std::fprintf(stderr, "bench_idle: cannot open the X display (run inside scripts/desktop-session)\n");
        return 2;
    }
    bool failed = false;
    const std::vector<std::pair<QString, QString (IdleBench::*)()>> known = {
        {QStringLiteral("tray"), &IdleBench::runWithTray},
        {QStringLiteral("notray"), &IdleBench::runWithoutTray},
        {QStringLiteral("composited"), &IdleBench::runComposited},
    };
    for (const auto &[name, run] : known) {
        if (!runs.contains(name))
            continue;
        if (const QString error = (bench.*run)(); !error.isEmpty()) {
            printLine(QStringLiteral("measurement failed (%1): %2").arg(name, error));
            failed = true;
        }
    }

    printLine(QStringLiteral("\n%1 %2 %3 %4  %5 %6 %7  %8")
                  .arg(QStringLiteral("scenario"), -36)
                  .arg(QStringLiteral("wake/s"), 8)
                  .arg(QStringLiteral("main/s"), 8)
                  .arg(QStringLiteral("cpu %"), 7)
                  .arg(QStringLiteral("goal <= 0.1 wake-ups/s"), -22)
                  .arg(QStringLiteral("RSS MiB"), 8)
                  .arg(QStringLiteral("anon MiB"), 9)
                  .arg(QStringLiteral("memory goal")));
    for (const Figure &figure : bench.figures()) {
        const QString verdict = !figure.goal ? QStringLiteral("-")
                                : figure.wakeups <= idleGoalPerSecond ? QStringLiteral("met")
                                                                      : QStringLiteral("MISSED");
        QString memory = QStringLiteral("-");
        if (figure.memoryGoal == MemoryGoal::atRest)
            memory = QStringLiteral("RSS <= %1 MiB: %2")
                         .arg(restGoalMiB)
                         .arg(figure.rssMiB <= restGoalMiB ? QStringLiteral("met") : QStringLiteral("MISSED"));
        else if (figure.memoryGoal == MemoryGoal::closedAfterOpen) {
            const double added = figure.anonymousMiB - figure.anonymousBeforeOpenMiB;
            memory = QStringLiteral("anon %1 MiB over never opened, <= +%2: %3")
                         .arg(added, 0, 'f', 1)
                         .arg(closedGoalMiB)
                         .arg(added <= closedGoalMiB ? QStringLiteral("met") : QStringLiteral("MISSED"));
        }
        printLine(QStringLiteral("%1 %2 %3 %4  %5 %6 %7  %8")
                      .arg(figure.scenario, -36)
                      .arg(figure.wakeups, 8, 'f', 2)
                      .arg(figure.mainWakeups, 8, 'f', 2)
                      .arg(figure.cpuPercent, 7, 'f', 1)
                      .arg(verdict, -22)
                      .arg(figure.rssMiB, 8, 'f', 1)
                      .arg(figure.anonymousMiB, 9, 'f', 1)
                      .arg(memory));
    }
    return failed ? 1 : 0;
}
