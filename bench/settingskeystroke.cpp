// One keystroke in "Notes for clean-up": what the main thread spends storing the notes in
// settings.json (a typical file of every key), as CPU time and as wall time, over a run of typed
// characters 40 ms apart with the main loop running between them. A plain executable: the
// figures are of one run. The file lives in a temporary folder under the working directory (a
// real disk, not tmpfs), or under the folder given as the first argument.

#include "EventLoopWait.h"
#include "Settings/Preferences.h"
#include "Settings/SettingsStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace murvane;

namespace {

double threadCpuUs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(double(values.size()) * p))];
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString parent = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QTemporaryDir folder(parent + QStringLiteral("/settings-bench-XXXXXX"));
    if (!folder.isValid()) {
        std::fprintf(stderr, "no temporary folder under %s\n", qPrintable(parent));
        return 1;
    }

    constexpr int keystrokes = 300;
    std::vector<double> cpuUs;
    std::vector<double> wallUs;
    {
        JsonSettingsStore store(folder.filePath(QStringLiteral("settings.json")));
        Preferences preferences(store);
        // Every key written once, as a user's file holds them after a while.
        preferences.setTriggerMode(TriggerMode::tapToggle);
        preferences.setDictationLanguage(QStringLiteral("de"));
        preferences.setCleanupLevel(CleanupLevel::medium);
        preferences.setSttProvider(STTProvider::deepgram);
        preferences.setInputDeviceUID(QStringLiteral("alsa_input.usb-Blue_Microphones_Yeti-00.analog-stereo"));
        preferences.setLastRunAppVersion(QStringLiteral("1.0 (1)"));
        preferences.setAppearance(AppAppearance::dark);
        bench::spin(200);

        const QString typed = QStringLiteral("Write product names as we spell them: Murvane, Qor Cloud. ");
        QString notes;
        QElapsedTimer wall;
        for (int i = 0; i < keystrokes; ++i) {
            notes += typed.at(i % typed.size());
            const double cpuStart = threadCpuUs();
            wall.start();
            preferences.setCleanerContextNotes(notes);
            wallUs.push_back(double(wall.nsecsElapsed()) / 1e3);
            cpuUs.push_back(threadCpuUs() - cpuStart);
            bench::spin(40);
        }
    } // the store writes what is still pending before it goes

    std::printf("notes keystroke, main thread (%d keystrokes 40 ms apart, file in %s):\n", keystrokes,
                qPrintable(parent));
    std::printf("  CPU   median %7.1f us  p95 %7.1f us  max %7.1f us\n", percentile(cpuUs, 0.5),
                percentile(cpuUs, 0.95), *std::max_element(cpuUs.begin(), cpuUs.end()));
    std::printf("  wall  median %7.1f us  p95 %7.1f us  max %7.1f us\n", percentile(wallUs, 0.5),
                percentile(wallUs, 0.95), *std::max_element(wallUs.begin(), wallUs.end()));
    return 0;
}
