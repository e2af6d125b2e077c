// The settings page: the time from asking for it (the sidebar's Settings row) to its first frame,
// cold and warm; and the main-thread CPU time of one tick of the permission polling, with the
// desktop's real checks and nothing changed, and with a change the shown page redraws its rows
// for. A plain executable: the figures are of one run.
// Needs an X display with OpenGL (run under scripts/desktop-session with QT_QPA_PLATFORM=xcb).

#include "App/PermissionsManager.h"
#include "EventLoopWait.h"
#include "MainWindow/MainWindowController.h"
#include "MainWindow/MainWindowFixture.h"
#include "MainWindow/MainWindowShell.h"
#include "Platform/Linux/SystemPermissionChecker.h"

#include "Views/LinkedModules.h"
#include "XcbOnly.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace murvane;

namespace {

using bench::spin;
using bench::spinUntil;

double threadCpuUs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (!bench::runsOnXcb())
        return 2;
    const int openings = argc > 1 ? std::max(2, std::atoi(argv[1])) : 8;

    test::MainWindowFixture fixture;
    MainWindowController controller(fixture.engineSource, *fixture.state, *fixture.permissions, fixture.router,
                                    &fixture.desktop);
    controller.openMainWindow(SidebarSection::home);
    QQuickWindow *window = controller.window();
    if (!window || !spinUntil([&] { return controller.shell()->screen() == MainWindowShell::Screen::sidebar; }, 5000)) {
        std::fprintf(stderr, "main window not shown: %s\n", qPrintable(controller.loadError()));
        return 1;
    }
    spin(300);

    std::vector<double> pageMs;
    for (int i = 0; i < openings; ++i) {
        fixture.router.setSelection(SidebarSection::home);
        spin(150);
        bool framed = false;
        QElapsedTimer clock;
        double elapsed = 0;
        const auto connection = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
            if (!framed) {
                elapsed = double(clock.nsecsElapsed()) / 1e6;
                framed = true;
            }
        }, Qt::DirectConnection);
        clock.start();
        fixture.router.setSelection(SidebarSection::settings);
        window->requestUpdate();
        if (!spinUntil([&] { return framed; }, 10000)) {
            std::fprintf(stderr, "no frame within 10 s\n");
            return 1;
        }
        QObject::disconnect(connection);
        pageMs.push_back(elapsed);
        spin(150);
    }

    // One poll tick as the timer runs it: refresh() on the main thread.
    constexpr int ticks = 200;
    const auto quietTicks = [](PermissionSessionFacts facts) {
        PermissionsManager real(std::make_shared<SystemPermissionChecker>(facts), nullptr);
        std::vector<double> us;
        for (int i = 0; i < ticks; ++i) {
            const double start = threadCpuUs();
            real.refresh();
            us.push_back(threadCpuUs() - start);
        }
        return us;
    };
    const std::vector<double> quietUs = quietTicks(SystemPermissionChecker::probeSession());
    // Without X11 the checks look at /dev/uinput and the keyboards under /dev/input each time.
    const std::vector<double> filesUs = quietTicks(PermissionSessionFacts{});
    // The page is shown over the fixture's manager: each tick flips a permission, so the rows
    // follow (the change's re-render is done by the next frame, outside the tick).
    std::vector<double> changedUs;
    for (int i = 0; i < ticks; ++i) {
        fixture.checker->statuses.accessibility = i % 2 ? PermissionStatus::granted : PermissionStatus::denied;
        const double start = threadCpuUs();
        fixture.permissions->refresh();
        changedUs.push_back(threadCpuUs() - start);
        if (i % 20 == 0)
            spin(1);
    }

    std::vector<double> warm(pageMs.begin() + 1, pageMs.end());
    std::printf("settings page, ask to first frame: cold %.1f ms; warm median %.1f ms, max %.1f ms (%d openings)\n",
                pageMs.front(), median(warm), *std::max_element(warm.begin(), warm.end()), openings);
    std::printf("poll tick, main-thread CPU, X11 checks, nothing changed: median %.1f us, max %.1f us\n",
                median(quietUs), *std::max_element(quietUs.begin(), quietUs.end()));
    std::printf("poll tick, main-thread CPU, device checks (no X11), nothing changed: median %.1f us, max %.1f us\n",
                median(filesUs), *std::max_element(filesUs.begin(), filesUs.end()));
    std::printf("poll tick, main-thread CPU, a change the shown page follows: median %.1f us, max %.1f us\n",
                median(changedUs), *std::max_element(changedUs.begin(), changedUs.end()));
    controller.closeMainWindow();
    spin(50);
    return 0;
}
