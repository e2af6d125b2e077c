// What a log call costs its caller: building and time-stamping the line; the file write and its
// fsync happen on the log queue, off the calling thread.

#include "Support/Log.h"
#include "Support/LogFile.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace murvane;

static void BM_CategoryLogNotice(benchmark::State &state)
{
    const QString message = QStringLiteral("snapshot mic=granted ax=denied input=granted");
    for (auto _ : state)
        Log::perms().notice(message);
    LogFile::shared().waitForWrites();
}
// Bounded: every queued line is fsynced, so the queue must drain before the process ends.
BENCHMARK(BM_CategoryLogNotice)->Iterations(2000);

static void BM_LogFileWriterAppend(benchmark::State &state)
{
    QTemporaryDir dir;
    LogFileWriter writer(dir.filePath(QStringLiteral("bench.log")));
    const QString message = QStringLiteral("[instant] segment 3 uploaded: 182 bytes, preview \"hello there\"");
    for (auto _ : state)
        writer.append(QStringLiteral("stt"), message);
    writer.waitForWrites(); // untimed: the timer stops when the loop ends
}
BENCHMARK(BM_LogFileWriterAppend)->Iterations(2000);

int main(int argc, char **argv)
{
    // Keep the shared log file out of the user's state folder.
    QTemporaryDir state;
    qputenv("XDG_STATE_HOME", state.path().toLocal8Bit());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
