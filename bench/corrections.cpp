// What a transcript pays between transcription and clean-up: the spoken-form normaliser, then the
// shortcut rules, then the replacement rules, with a large personal dictionary. Each row reports
// its page faults per run ("faults"): memory given back to the system and taken again each time.

#include "Corrections/CorrectionsStore.h"
#include "Corrections/SpokenFormNormalizer.h"

#include "PageFaults.h"

#include <QStringList>

#include <benchmark/benchmark.h>

using namespace murvane;

namespace {

// Exactly `count` words, repeating the passage as needed.
QString words(const QString &passage, int count)
{
    const QStringList all = passage.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QStringList picked;
    for (int i = 0; i < count; ++i)
        picked.append(all.at(i % all.size()));
    return picked.join(QLatin1Char(' '));
}

// Ordinary dictation: one e-mail address, one number said digit by digit, a few words the
// dictionary corrects; 300 words unless told.
QString typicalTranscript(int count = 300)
{
    return words(QStringLiteral(
        "okay so for the update to the team this week I wanted to go over where we are with the launch "
        "plan and what still needs to happen before friday. the design review went well and teh main "
        "open question is whether we ship the new onboarding flow in the first release or hold it for "
        "the second one. my feeling is that we should hold it because the copy is not final and we "
        "still recieve feedback from the pilot customers every day. on the engineering side the "
        "backend work is mostly done, there are two bugs left in the sync code and both have owners. "
        "if anyone has questions about the budget please write to maria at gmail dot com and she will "
        "get back to you. the support line for the pilot is nine eight seven six five four three two "
        "one zero. we also need to keep the marketing and product notes seperate this time so that the "
        "deck for the board stays short. I will send the final agenda tomorrow morning, and please add "
        "anything I missed to the shared document before then. thanks everyone, talk soon"), count);
}

// Every spoken form, several times over: the normaliser's worst realistic case.
QString denseTranscript()
{
    return words(QStringLiteral(
        "so I was thinking about the launch plan for next week and teh team wants to send the "
        "invite to john at gmail dot com before friday, the landing page is at www dot example dot com "
        "and the budget is 1,250 dollars plus 500 rupees for the local printing, my number is nine "
        "eight seven double six five four three two one and the room code is 4. 5. 6 so please "
        "note it down, hashtag launch day should go on every post and the file underscore name must "
        "match the deck, also remember that recieve and seperate are spelled wrong in the old copy "
        "which we should fix before anyone sees it again"), 300);
}

// Each spoken form's trigger after a long run of the characters its pattern reads, with nothing
// to rewrite at the end: a pattern that rescans the run from every start takes quadratic time.
QString worstCaseTranscript(int size)
{
    const QStringList runs {QStringLiteral("a."), QStringLiteral("a"), QStringLiteral("a."), QStringLiteral("1,"),
                            QStringLiteral("1,")};
    const QStringList triggers {QStringLiteral(" dot x "), QStringLiteral(" at the rate "),
                                QStringLiteral(" at x gmail "), QStringLiteral(" x rupees "),
                                QStringLiteral(" x dollars ")};
    QString text;
    for (qsizetype i = 0; i < runs.size(); ++i) {
        const qsizetype length = size / runs.size() - triggers[i].size();
        text += runs[i].repeated(length / runs[i].size()) + triggers[i];
    }
    return text;
}

RuleMap replacementRules()
{
    RuleMap rules;
    // Mostly phrases that never occur, as in a real dictionary, and a few that do.
    for (int i = 0; i < 494; ++i)
        rules.insert(QStringLiteral("term%1 phrase").arg(i), QStringLiteral("Term %1").arg(i));
    rules.insert(QStringLiteral("teh"), QStringLiteral("the"));
    rules.insert(QStringLiteral("recieve"), QStringLiteral("receive"));
    rules.insert(QStringLiteral("seperate"), QStringLiteral("separate"));
    rules.insert(QStringLiteral("launch plan"), QStringLiteral("Launch Plan"));
    rules.insert(QStringLiteral("deck"), QStringLiteral("slide deck"));
    rules.insert(QStringLiteral("friday"), QStringLiteral("Friday"));
    return rules;
}

RuleMap shortcutRules()
{
    RuleMap rules;
    for (int i = 0; i < 20; ++i)
        rules.insert(QStringLiteral("snippet %1").arg(i), QStringLiteral("expanded text number %1").arg(i));
    rules.insert(QStringLiteral("my number"), QStringLiteral("my phone number"));
    return rules;
}

} // namespace

static void BM_TranscriptThroughRules(benchmark::State &state, const QString &text)
{
    const CorrectionsStore shortcuts(shortcutRules());
    const CorrectionsStore replacements(replacementRules());
    const bench::PageFaultCounter faults(state);
    for (auto _ : state) {
        QString result = replacements.apply(shortcuts.apply(SpokenFormNormalizer::normalize(text)));
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK_CAPTURE(BM_TranscriptThroughRules, typical, typicalTranscript())->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_TranscriptThroughRules, dense, denseTranscript())->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_TranscriptThroughRules, typical4800Words, typicalTranscript(4800))->Unit(benchmark::kMicrosecond);

static void BM_Normalizer(benchmark::State &state, const QString &text)
{
    const bench::PageFaultCounter faults(state);
    for (auto _ : state) {
        QString result = SpokenFormNormalizer::normalize(text);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK_CAPTURE(BM_Normalizer, typical, typicalTranscript())->Unit(benchmark::kMicrosecond);
// Long takes: a cost per word that grows with the text shows between these.
BENCHMARK_CAPTURE(BM_Normalizer, typical1200Words, typicalTranscript(1200))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Normalizer, typical4800Words, typicalTranscript(4800))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Normalizer, dense, denseTranscript())->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Normalizer, worstCase100KB, worstCaseTranscript(100 * 1024))->Unit(benchmark::kMillisecond);

static void BM_ReplacementRules(benchmark::State &state, const QString &text)
{
    const CorrectionsStore replacements(replacementRules());
    for (auto _ : state) {
        QString result = replacements.apply(text);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK_CAPTURE(BM_ReplacementRules, typical, typicalTranscript())->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
