// The key path's costs: what one key event costs the main thread through the hotkey monitor, and
// what the X11 key source costs while nobody types (it must sleep in the event loop, not poll).

#include "Hotkey/HotkeyMonitor.h"
#include "Platform/X11/X11KeySource.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

using namespace murvane;

namespace {

class ManualSource final : public KeyEventSource {
public:
    QString name() const override { return QStringLiteral("manual"); }
    bool start(Handler handler) override
    {
        m_handler = std::move(handler);
        return true;
    }
    bool isStarted() const override { return bool(m_handler); }
    bool canReport(std::int64_t) const override { return true; }
    void send(KeyEvent::Kind kind, std::int64_t keyCode) const { m_handler({kind, keyCode, 1, false}); }

private:
    Handler m_handler;
};

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage); // the main thread only: the log writer drains on its own
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

// A letter typed: one down and one up, a posted user-activity call run by the event loop.
static void BM_MonitorTypingKey(benchmark::State &state)
{
    auto source = std::make_unique<ManualSource>();
    ManualSource *keys = source.get();
    HotkeyMonitor monitor(std::move(source));
    int activity = 0;
    QObject::connect(&monitor, &HotkeyMonitor::onUserKeyActivity, [&] { ++activity; });
    monitor.start();
    for (auto _ : state) {
        keys->send(KeyEvent::Kind::down, 0x10000 + 30);
        keys->send(KeyEvent::Kind::up, 0x10000 + 30);
        QCoreApplication::sendPostedEvents();
    }
    benchmark::DoNotOptimize(activity);
}
BENCHMARK(BM_MonitorTypingKey);

// One dictation-key hold: press (start) and release (stop), with both callbacks run.
static void BM_MonitorHoldCycle(benchmark::State &state)
{
    auto source = std::make_unique<ManualSource>();
    ManualSource *keys = source.get();
    HotkeyMonitor monitor(std::move(source));
    bool recording = false;
    QObject::connect(&monitor, &HotkeyMonitor::onStart, [&] { recording = true; });
    QObject::connect(&monitor, &HotkeyMonitor::onStop, [&] { recording = false; });
    monitor.setIsRecordingProvider([&] { return recording; });
    monitor.start();
    for (auto _ : state) {
        keys->send(KeyEvent::Kind::down, KeyCode::leftOption);
        QCoreApplication::sendPostedEvents();
        keys->send(KeyEvent::Kind::up, KeyCode::leftOption);
        QCoreApplication::sendPostedEvents();
    }
}
BENCHMARK(BM_MonitorHoldCycle);

// One idle second with the X11 source started: CPU time used and how often the event loop woke.
// Needs $DISPLAY (run under scripts/desktop-session).
static void BM_X11SourceIdleSecond(benchmark::State &state)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("no DISPLAY");
        return;
    }
    X11KeySource source;
    if (!source.start([](const KeyEvent &) {})) {
        state.SkipWithError("X11 key source did not start");
        return;
    }
    int wakeups = 0;
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, [&] { ++wakeups; });
    double cpu = 0;
    for (auto _ : state) {
        QEventLoop loop;
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);
        const double before = cpuSeconds();
        loop.exec();
        cpu = cpuSeconds() - before;
    }
    state.counters["cpu_ms"] = cpu * 1000;
    state.counters["loop_wakeups"] = wakeups;
}
BENCHMARK(BM_X11SourceIdleSecond)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // The monitor's log lines go to a throw-away state folder.
    QTemporaryDir state;
    qputenv("XDG_STATE_HOME", state.path().toLocal8Bit());
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
