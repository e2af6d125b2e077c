// The main window: the time from asking to open it to its first frame (frameSwapped) and to its
// view drawn, cold and warm, and the main loop's longest gap from asking until the view is drawn
// (with the threaded render loop the main thread waits at the first exposure for the first frame,
// which leaves the view out); the memory the open window adds (VmRSS with the window open and settled vs. before the
// first opening); and that closing it releases the scene (no window, no shell, the blink clock
// stopped, the memory back near where it was). A plain executable: the figures are of one run.
// Needs an X display with OpenGL (run under scripts/desktop-session with QT_QPA_PLATFORM=xcb).

#include "EventLoopWait.h"
#include "LoopLagProbe.h"
#include "MainWindow/BlinkClock.h"
#include "MainWindow/MainWindowController.h"
#include "MainWindow/MainWindowFixture.h"
#include "MainWindow/MainWindowShell.h"

#include "ProcessMemory.h"
#include "Views/LinkedModules.h"
#include "XcbOnly.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace murvane;

namespace {

using bench::rssKiB;

using bench::spin;
using bench::spinUntil;

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (!bench::runsOnXcb())
        return 2;
    const int openings = argc > 1 ? std::max(2, std::atoi(argv[1])) : 6;

    test::MainWindowFixture fixture;
    MainWindowController controller(fixture.engineSource, *fixture.state, *fixture.permissions, fixture.router, &fixture.desktop);
    const long rssBefore = rssKiB();

    std::vector<double> firstFrameMs;
    std::vector<double> drawnMs;
    std::vector<double> longestGapMs;
    long rssOpen = -1;
    long rssClosed = -1;
    long rssFirstClosed = -1;
    bool released = true;
    for (int i = 0; i < openings; ++i) {
        // Listening, so the blinking dot's clock runs while the window is open.
        fixture.state->setState(i % 2 ? DictationState::recording() : DictationState::idle());
        QElapsedTimer clock;
        bool framed = false;
        bench::LoopLagProbe probe;
        probe.arm();
        clock.start();
        controller.openMainWindow();
        QQuickWindow *window = controller.window();
        if (!window) {
            std::fprintf(stderr, "main window not loaded: %s\n", qPrintable(controller.loadError()));
            return 1;
        }
        double elapsed = 0;
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
            if (!framed) {
                elapsed = double(clock.nsecsElapsed()) / 1e6;
                framed = true;
            }
        }, Qt::DirectConnection);
        if (!spinUntil([&] { return framed; }, 10000)) {
            std::fprintf(stderr, "no frame within 10 s\n");
            return 1;
        }
        firstFrameMs.push_back(elapsed);
        if (!spinUntil([&] { return controller.isDrawn(); }, 15000)) {
            std::fprintf(stderr, "the view was not drawn within 15 s\n");
            return 1;
        }
        drawnMs.push_back(double(clock.nsecsElapsed()) / 1e6);
        longestGapMs.push_back(probe.disarm());
        spinUntil([&] { return controller.shell()->screen() == MainWindowShell::Screen::sidebar; }, 5000);
        spin(300);
        rssOpen = std::max(rssOpen, rssKiB());

        QPointer<MainWindowShell> shell = controller.shell();
        QPointer<QQuickWindow> shown = window;
        controller.closeMainWindow();
        spinUntil([&] { return !controller.window(); }, 5000);
        spin(100);
        released = released && !shell && !shown && !BlinkClock::shared().isRunning()
            && QGuiApplication::topLevelWindows().isEmpty();
        rssClosed = rssKiB();
        if (rssFirstClosed < 0)
            rssFirstClosed = rssClosed;
    }

    std::printf("openings: %d\n", openings);
    const auto report = [](const char *what, const std::vector<double> &values) {
        std::vector<double> warm(values.begin() + 1, values.end());
        std::sort(warm.begin(), warm.end());
        std::printf("%s: cold %.1f ms, warm median %.1f ms, max %.1f ms\n", what, values.front(), warm[warm.size() / 2],
                    warm.back());
    };
    report("first frame", firstFrameMs);
    report("view drawn", drawnMs);
    report("main loop's longest gap until drawn", longestGapMs);
    std::printf("RSS before the first opening: %ld KiB\n", rssBefore);
    std::printf("RSS with the window open (largest): %ld KiB (+%ld KiB)\n", rssOpen, rssOpen - rssBefore);
    std::printf("RSS after the first close: %ld KiB, after the last: %ld KiB (%+ld KiB over %d reopenings)\n",
                rssFirstClosed, rssClosed, rssClosed - rssFirstClosed, openings - 1);
    std::printf("scene released after every close (no window, no shell, blink clock stopped): %s\n",
                released ? "yes" : "NO");
    return released ? 0 : 1;
}
