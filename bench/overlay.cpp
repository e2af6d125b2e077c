// The overlay while recording: CPU seconds per wall second of the whole process (GUI and render
// threads), the time between frames (mean and 95th percentile), and the memory the first show
// adds (VmRSS before the panel exists vs. once it shows). The level is fed at 20 Hz for about 5 s,
// as the recorder does. Also, for the first take's show, which makes the QML engine, the view
// and the graphics context and draws the panel out of sight before it shows it: how long the main
// loop did not turn from the show until the panel shows, the render thread's longest frame
// meanwhile (the shaders' compiling) and when the panel showed; and the same for the next take's
// show. Point XDG_CACHE_HOME and MESA_SHADER_CACHE_DIR at empty folders for cold shader caches.
// A plain executable, not a Google Benchmark: the figures are of one continuous run. Needs an X
// display with OpenGL (run under scripts/desktop-session with QT_QPA_PLATFORM=xcb).
// "bench_overlay [seconds] [opaque]": "opaque" draws it as on a desktop without a compositor (a
// plate, the window cut to its shape every frame). "prepared", which drew the panel at launch
// before its first show, is taken and ignored: nothing is drawn before the first show now.

#include "Overlay/OverlayModel.h"
#include "Overlay/OverlayPanel.h"

#include "LoopLagProbe.h"
#include "ProcessMemory.h"
#include "Views/LinkedModules.h"
#include "XcbOnly.h"
#include "testlib/FixedCompositing.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <numeric>
#include <string_view>
#include <vector>

using namespace murvane;

namespace {

using bench::rssKiB;

double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (!bench::runsOnXcb())
        return 2;
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    bool opaque = false;
    for (int i = 2; i < argc; ++i)
        opaque = opaque || std::string_view(argv[i]) == "opaque";
    test::FixedCompositing compositing(!opaque);

    // At rest until the take, as at start: no QML engine, no window.
    OverlayModel model;
    const long rssBefore = rssKiB();

    // The first take's show, as the app makes it: the engine and the view, then the show.
    bench::LoopLagProbe probe;
    probe.arm();
    QElapsedTimer clock;
    clock.start();
    QQmlEngine engine;
    OverlayPanel panel(engine, model, &compositing);
    if (!panel.loadError().isEmpty()) {
        std::fprintf(stderr, "overlay view not loaded: %s\n", qPrintable(panel.loadError()));
        return 1;
    }
    const double madeMs = double(clock.elapsed());
    QQuickWindow *window = panel.window();
    // frameSwapped comes on the render thread when the render loop is threaded.
    std::mutex framesLock;
    std::vector<qint64> frames; // ns since the clock started
    std::atomic<bool> measuring = false;
    std::atomic<long> swaps = 0;
    long rssAfterFirstFrame = -1;
    // The render thread's longest frame (from its synchronising to its swap, in ns) in a show.
    std::atomic<qint64> frameStarted = 0;
    std::atomic<qint64> longestFrame = 0;
    QElapsedTimer frameClock;
    frameClock.start();
    QObject::connect(window, &QQuickWindow::beforeSynchronizing, window, [&] { frameStarted = frameClock.nsecsElapsed(); },
                     Qt::DirectConnection);
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
        longestFrame = std::max(longestFrame.load(), frameClock.nsecsElapsed() - frameStarted);
        ++swaps;
        if (measuring) {
            const std::lock_guard lock(framesLock);
            frames.push_back(clock.nsecsElapsed());
        }
    }, Qt::DirectConnection);
    // Shown: drawn out of sight first on the first show, then visible whole.
    const auto waitUntilShown = [&] {
        while ((panel.isPreparing() || !window->isExposed()) && clock.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Its first frame as shown.
        const long swapped = swaps;
        window->update();
        while (swaps == swapped && clock.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        rssAfterFirstFrame = rssKiB();
    };

    model.setState(OverlayState::recording);
    panel.orderFront();
    waitUntilShown();
    const double firstFrameMs = double(clock.elapsed());
    const double firstShowFrameMs = double(longestFrame.load()) / 1e6;
    const double firstShowGap = probe.disarm();
    const double firstShowGapCpu = probe.longestCpu();
    // Settle past the show animation before measuring.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    // A voice-like level: syllables of 0.2–0.9 at 20 Hz.
    int step = 0;
    QTimer feeder;
    feeder.setTimerType(Qt::PreciseTimer);
    QObject::connect(&feeder, &QTimer::timeout, [&] {
        const double t = step++ * 0.05;
        model.setLevel(std::clamp(0.55 + 0.35 * std::sin(t * 7.0) * std::sin(t * 1.3), 0.0, 1.0));
    });
    feeder.start(50);

    const double cpuStart = processCpuSeconds();
    clock.restart();
    measuring = true;
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();
    const double wall = double(clock.nsecsElapsed()) / 1e9;
    const double cpu = processCpuSeconds() - cpuStart;
    measuring = false;
    feeder.stop();
    panel.orderOut();

    // The next take's show, the overlay having been put away after the first.
    const long rssAfterFirst = rssAfterFirstFrame;
    QElapsedTimer rest;
    rest.start();
    while (rest.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    longestFrame = 0;
    probe.arm();
    clock.restart();
    panel.orderFront();
    waitUntilShown();
    const double secondFrameMs = double(clock.elapsed());
    const double secondShowFrameMs = double(longestFrame.load()) / 1e6;
    const double secondShowGap = probe.disarm();
    panel.orderOut();
    const std::lock_guard lock(framesLock);

    std::vector<double> intervals; // ms
    for (size_t i = 1; i < frames.size(); ++i)
        intervals.push_back(double(frames[i] - frames[i - 1]) / 1e6);
    std::sort(intervals.begin(), intervals.end());
    const double mean = intervals.empty() ? 0.0
                                          : std::accumulate(intervals.begin(), intervals.end(), 0.0) / double(intervals.size());
    const double p95 = intervals.empty() ? 0.0 : intervals[std::min(intervals.size() - 1, size_t(0.95 * double(intervals.size())))];

    std::printf("overlay recording, level at 20 Hz, %.1f s (%s render loop, %s)\n", wall,
                qPrintable(qEnvironmentVariable("QSG_RENDER_LOOP", QStringLiteral("default"))),
                opaque ? "opaque, shaped" : "transparent");
    std::printf("  first show (the view made in %.0f ms): shown after %.0f ms, render thread's longest frame %.1f ms, "
                "main loop's longest gap %.1f ms (%.1f ms of it on the processor)\n",
                madeMs, firstFrameMs, firstShowFrameMs, firstShowGap, firstShowGapCpu);
    std::printf("  next show: shown after %.0f ms (render thread's longest frame %.1f ms), main loop's longest gap %.1f ms\n",
                secondFrameMs, secondShowFrameMs, secondShowGap);
    std::printf("  CPU: %.3f s per wall second\n", cpu / wall);
    std::printf("  frames: %zu (%.1f per second), interval mean %.1f ms, p95 %.1f ms\n", frames.size(),
                double(frames.size()) / wall, mean, p95);
    std::printf("  RSS: %ld KiB before the first show, %ld KiB once it showed (+%ld KiB)\n", rssBefore,
                rssAfterFirst, rssAfterFirst - rssBefore);
    return 0;
}
