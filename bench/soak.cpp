// Whether memory levels off over many takes: the whole app on the fake platform (the overlay's
// view real, the cloud answering from loopback), 40 takes of 5 s each, and the resident memory
// after each once the overlay has hidden and the app has settled. Prints every fifth take, then
// the growth per take over the first ten and over the last thirty, fitted by least squares.
// A plain executable: the figures are of one run.
// Needs an X display with OpenGL (run under scripts/desktop-session with QT_QPA_PLATFORM=xcb).

#include "App/AppState.h"
#include "Settings/Preferences.h"
#include "testlib/DictationRig.h"

#include "ProcessMemory.h"
#include "Views/LinkedModules.h"
#include "XcbOnly.h"

#include <QApplication>

#include <cstdio>
#include <vector>

using namespace murvane;

namespace {

constexpr int takes = 40;
constexpr int warmUp = 10;

double mib(long kib)
{
    return double(kib) / 1024.0;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (!bench::runsOnXcb())
        return 2;

    test::DictationRig rig;
    rig.reply("/v1/dictate", test::ScriptedReply::json(R"({"text":"hello from the cloud"})"));
    rig.make();
    rig.state().preferences().setInstantPipelineEnabled(false);
    QTest::qWait(1000);
    const bench::RssSplit atRest = bench::rssSplit();
    std::printf("%-10s RSS %6.1f MiB  anonymous %6.1f  shared %5.1f  file-backed %6.1f\n", "at rest", mib(atRest.total),
                mib(atRest.anonymous), mib(atRest.shared), mib(atRest.fileBacked()));

    std::vector<bench::RssSplit> after;
    for (int take = 1; take <= takes; ++take) {
        if (!rig.pressKey()) {
            std::fprintf(stderr, "take %d did not start\n", take);
            return 1;
        }
        rig.speak(5.0, 0.1);
        rig.releaseKey();
        if (!rig.waitForOutcome(DictationStateKind::success)
            || !QTest::qWaitFor([&] { return rig.state().stateKind() == DictationStateKind::idle; }, 5000)) {
            std::fprintf(stderr, "take %d did not end in a paste\n", take);
            return 1;
        }
        // The overlay hides and gives back its caches; what the fake server, the fake log and the
        // rig recorded of the take is the benchmark's, not the app's.
        QTest::qWait(1500);
        rig.server.forgetRequests();
        rig.platform.logSink->clear();
        rig.pasted.clear();
        after.push_back(bench::rssSplit());
        const bench::RssSplit &now = after.back();
        if (take % 5 == 0 || take == 1)
            std::printf("take %-5d RSS %6.1f MiB  anonymous %6.1f  shared %5.1f  file-backed %6.1f\n", take,
                        mib(now.total), mib(now.anonymous), mib(now.shared), mib(now.fileBacked()));
    }

    const auto series = [&](int from, int to, long bench::RssSplit::*field) {
        std::vector<long> values;
        for (int i = from; i < to; ++i)
            values.push_back(after[size_t(i)].*field);
        return values;
    };
    for (const auto &[what, from, to] : {std::tuple("takes 1-10:", 0, warmUp), std::tuple("takes 11-40:", warmUp, takes)}) {
        std::printf("%-13s per take RSS %+6.3f MiB  anonymous %+6.3f  shared %+6.3f\n", what,
                    bench::slopeMiB(series(from, to, &bench::RssSplit::total)),
                    bench::slopeMiB(series(from, to, &bench::RssSplit::anonymous)),
                    bench::slopeMiB(series(from, to, &bench::RssSplit::shared)));
    }
    return 0;
}
