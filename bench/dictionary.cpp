// The dictionary page with 5,000 entries on a tab: building the page's tab models from the lists
// (cold: every text folded for search), rebuilding one tab after a change, and one search
// keystroke. Each should stay well under a frame (16 ms).

#include "App/AppState.h"
#include "MainWindow/DictionaryPageModel.h"
#include "testlib/AppStateFixture.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

#include <memory>

using namespace murvane;

namespace {

constexpr int termCount = 5000;

// Name-like words, a few with accents, all distinct.
QStringList sampleTerms()
{
    const QStringList syllables{"ka", "rá", "vel", "do", "mir", "sé", "lo", "tan", "gri", "ön", "bus", "fé"};
    QStringList terms;
    terms.reserve(termCount);
    for (int i = 0; i < termCount; ++i) {
        QString term;
        int n = i + 7;
        for (int part = 0; part < 3; ++part) {
            term += syllables.at(n % syllables.size());
            n /= int(syllables.size());
        }
        term[0] = term.at(0).toUpper();
        terms.append(term + QString::number(i));
    }
    return terms;
}

struct Dictionary {
    Dictionary()
    {
        const QStringList terms = sampleTerms();
        QJsonObject rules;
        for (const QString &term : terms)
            rules.insert(term.toLower(), term);
        app.writeFile("manual-hints.json", QJsonDocument(QJsonArray::fromStringList(terms)).toJson());
        app.writeFile("corrections.json", QJsonDocument(rules).toJson());
        app.writeFile("snippets.json", QJsonDocument(rules).toJson());
        state = &app.make();
    }

    test::AppStateFixture app;
    AppState *state = nullptr;
};

Dictionary &dictionary()
{
    static Dictionary shared;
    return shared;
}

// All four tabs' models, every text folded for the first time.
void BM_BuildPageModels(benchmark::State &loop)
{
    Dictionary &d = dictionary();
    for (auto _ : loop) {
        DictionaryPageModel page(*d.state);
        benchmark::DoNotOptimize(page.terms()->count());
    }
}
BENCHMARK(BM_BuildPageModels)->Unit(benchmark::kMillisecond);

// One tab taking its list again after a change (the folded texts kept from the last build).
void BM_RebuildOneTab(benchmark::State &loop)
{
    Dictionary &d = dictionary();
    DictionaryPageModel page(*d.state);
    for (auto _ : loop) {
        page.termsOf(DictionaryTab::replacements)->rebuild();
        benchmark::DoNotOptimize(page.terms()->count());
    }
}
BENCHMARK(BM_RebuildOneTab)->Unit(benchmark::kMillisecond);

// One keystroke in the search: a character typed, or taken back, in turn. Arg 0: from nothing to
// "k" (most cards go); arg 1: from "ka" to "kar".
void BM_SearchKeystroke(benchmark::State &loop)
{
    Dictionary &d = dictionary();
    DictionaryPageModel page(*d.state);
    page.setTab(DictionaryTab::replacements);
    const QString shorter = loop.range(0) == 0 ? QString() : QStringLiteral("ka");
    const QString longer = loop.range(0) == 0 ? QStringLiteral("k") : QStringLiteral("kar");
    page.setQuery(shorter);
    bool typed = false;
    for (auto _ : loop) {
        typed = !typed;
        page.setQuery(typed ? longer : shorter);
        benchmark::DoNotOptimize(page.terms()->count());
    }
    loop.counters["cards shown"] = double(page.terms()->count());
}
BENCHMARK(BM_SearchKeystroke)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
