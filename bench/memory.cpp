// The memory of one app process over a user's first minutes: resident memory, split into anonymous,
// shared and file-backed pages, at rest, after the first take (the overlay's view built and shown,
// then hidden), 30 s later, with the main window open and settled, after the window closed, 30 s
// later, and after it opened and closed five times more.
// The whole app on the fake platform, the cloud answering from loopback, the views real. A plain
// executable: the figures are of one run.
// Needs an X display with OpenGL (run under scripts/desktop-session with QT_QPA_PLATFORM=xcb).

#include "App/AppState.h"
#include "MainWindow/MainWindowController.h"
#include "Overlay/OverlayController.h"
#include "Settings/Preferences.h"
#include "testlib/DictationRig.h"

#include "ProcessMemory.h"
#include "Views/LinkedModules.h"
#include "XcbOnly.h"

#include <QApplication>
#include <QQuickWindow>

#include <cstdio>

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

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (!bench::runsOnXcb())
        return 2;

    test::DictationRig rig;
    rig.reply("/v1/dictate", test::ScriptedReply::json(R"({"text":"hello from the cloud"})"));
    AppRoot &root = rig.make();
    rig.state().preferences().setInstantPipelineEnabled(false);
    settle(1000);
    const bench::RssSplit atRest = bench::rssSplit();

    // The first take shows the overlay; its outcome hides it again.
    if (!rig.pressKey()) {
        std::fprintf(stderr, "the take did not start\n");
        return 1;
    }
    rig.speak(1.0, 0.1);
    rig.releaseKey();
    if (!rig.waitForOutcome(DictationStateKind::success)
        || !QTest::qWaitFor([&] { return rig.state().stateKind() == DictationStateKind::idle; }, 5000)) {
        std::fprintf(stderr, "the take did not end in a paste\n");
        return 1;
    }
    settle(2000);
    const bench::RssSplit afterTake = bench::rssSplit();
    settle(28000);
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
    if (!openAndClose(windowOpen, windowClosed))
        return 1;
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
    return 0;
}
