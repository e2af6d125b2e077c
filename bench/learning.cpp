// Costs of learning from the user: the paste differ on a field as long as a document (where it
// gives up) and on the largest texts it still compares, and the vocabulary extractor over a long
// history, which runs after every dictation.

#include "History/HistoryEntry.h"
#include "Learning/PasteEditDiffer.h"
#include "Learning/VocabularyExtractor.h"

#include <QDateTime>
#include <QStringList>
#include <QUuid>

#include <benchmark/benchmark.h>

using namespace murvane;

namespace {

const QStringList vocabulary = {
    QStringLiteral("the"), QStringLiteral("meeting"), QStringLiteral("moved"), QStringLiteral("to"),
    QStringLiteral("Thursday"), QStringLiteral("and"), QStringLiteral("Priya"), QStringLiteral("will"),
    QStringLiteral("review"), QStringLiteral("Kubernetes"), QStringLiteral("deployment,"), QStringLiteral("notes"),
    QStringLiteral("for"), QStringLiteral("GitHub"), QStringLiteral("k8s"), QStringLiteral("cluster."),
    QStringLiteral("please"), QStringLiteral("send"), QStringLiteral("café"), QStringLiteral("numbers"),
    QStringLiteral("Grafana"), QStringLiteral("dashboard"), QStringLiteral("before"), QStringLiteral("lunch"),
};

// `count` words drawn from the vocabulary in a fixed, irregular order; `ascii` spells "café" without
// its accent.
QStringList words(int count, int seed, bool ascii = false)
{
    QStringList result;
    result.reserve(count);
    quint32 state = quint32(seed) * 2654435761u + 1;
    for (int i = 0; i < count; ++i) {
        state = state * 1664525u + 1013904223u;
        const QString &word = vocabulary[int((state >> 16) % quint32(vocabulary.size()))];
        result.append(ascii && word == QStringLiteral("café") ? QStringLiteral("cafe") : word);
    }
    return result;
}

// The same words with every `every`-th one replaced, as a user's edits.
QString edited(QStringList text, int every)
{
    for (int i = every / 2; i < text.size(); i += every)
        text[i] = QStringLiteral("Edited%1").arg(i);
    return text.join(QLatin1Char(' '));
}

} // namespace

// A paste inside a 2,000-word document: over the field limit, so the differ gives up early.
static void BM_DifferOn2000WordField(benchmark::State &state)
{
    const QStringList field = words(2000, 1);
    const QString pasted = field.mid(1000, 60).join(QLatin1Char(' '));
    const QString observed = edited(field, 97);
    for (auto _ : state)
        benchmark::DoNotOptimize(PasteEditDiffer::corrections(pasted, observed));
}
BENCHMARK(BM_DifferOn2000WordField)->Unit(benchmark::kMicrosecond);

// The largest texts still compared: a 400-word paste in an 800-word field, edited here and there.
static void BM_DifferAtTheLimits(benchmark::State &state)
{
    const QStringList field = words(800, 2);
    const QString pasted = field.mid(200, 400).join(QLatin1Char(' '));
    const QString observed = edited(field, 37);
    std::size_t found = 0;
    for (auto _ : state) {
        const auto corrections = PasteEditDiffer::corrections(pasted, observed);
        found = std::size_t(corrections.size());
        benchmark::DoNotOptimize(corrections);
    }
    state.counters["corrections"] = double(found);
}
BENCHMARK(BM_DifferAtTheLimits)->Unit(benchmark::kMicrosecond);

// A typical check: a two-sentence dictation with one word changed, in a short message field.
static void BM_DifferTypicalMessage(benchmark::State &state)
{
    const QString pasted = QStringLiteral("The meeting moved to Thursday and Priya will review the cooper netties deployment notes before lunch.");
    const QString observed = QStringLiteral("Hi team, the meeting moved to Thursday and Priya will review the Kubernetes deployment notes before lunch. Thanks");
    for (auto _ : state)
        benchmark::DoNotOptimize(PasteEditDiffer::corrections(pasted, observed));
}
BENCHMARK(BM_DifferTypicalMessage)->Unit(benchmark::kMicrosecond);

// The extractor over a history of `range(0)` dictations of 40 words each (the app keeps 500);
// `range(1)` 1 for plain ASCII texts, 0 for texts with some accented letters.
static void BM_VocabularyExtractor(benchmark::State &state)
{
    QList<HistoryEntry> history;
    const int entries = int(state.range(0));
    history.reserve(entries);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < entries; ++i) {
        // Some words recur across the history, some are rare, as names and tickets are.
        QStringList text = words(38, i, state.range(1) == 1);
        text.insert(5, QStringLiteral("ticket-%1").arg(i % 800));
        text.insert(20, QStringLiteral("Vendor%1").arg(i % 150));
        history.append(HistoryEntry {QUuid::createUuid(), text.join(QLatin1Char(' ')), now, std::nullopt, std::nullopt});
    }
    const QSet<QString> existing = {QStringLiteral("Grafana"), QStringLiteral("deadline")};
    for (auto _ : state)
        benchmark::DoNotOptimize(VocabularyExtractor::extract(history, existing, 3, 100));
    state.counters["words"] = double(entries) * 40;
}
BENCHMARK(BM_VocabularyExtractor)->ArgsProduct({{500, 10000}, {0, 1}})->ArgNames({"entries", "ascii"})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
