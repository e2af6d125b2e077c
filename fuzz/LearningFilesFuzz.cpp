// The two learning files as their stores load them, with a change after each; and the same bytes
// as dictated text through the vocabulary extractor, the learning policy and the edit differ.
#include "FuzzTarget.h"

#include "Learning/CorrectionEventStore.h"
#include "Learning/EditLearnPolicy.h"
#include "Learning/LearnedVocabularyStore.h"
#include "Learning/PasteEditDiffer.h"
#include "Learning/VocabularyExtractor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace murvane;
    // The fuzzed bytes serve as the correction-events file; a status change on the first loaded
    // event, if there is one, and an add then run over whatever the store made of them.
    CorrectionEventStore events(fuzz::storeFile(QStringLiteral("correction-events.json"), data, size), 3);
    if (!events.events().isEmpty())
        events.setStatus(CorrectionEventStatus::accepted, events.events().first().id);
    events.add({QUuid::createUuid(), QStringLiteral("a"), QStringLiteral("b"), std::nullopt,
                QDateTime::currentDateTimeUtc(), CorrectionEventStatus::pending});

    // The same bytes are written again as the vocabulary file, so both stores parse every input.
    LearnedVocabularyStore vocabulary(fuzz::storeFile(QStringLiteral("learned-vocabulary.json"), data, size), 3);
    vocabulary.dropLetterlessAndCommonTerms();
    // Merging the current terms plus one new term gives the merge duplicates and an addition at
    // once.
    vocabulary.merge(vocabulary.terms() + QStringList {QStringLiteral("fuzzed")});
    if (!vocabulary.terms().isEmpty())
        vocabulary.remove(vocabulary.terms().last());

    const QString text = QString::fromUtf8(fuzz::bytes(data, size));
    // The one text, as a history entry repeated three times, is what the extractor sees.
    const HistoryEntry entry {QUuid::createUuid(), text, QDateTime::currentDateTimeUtc(), std::nullopt, std::nullopt};
    (void)VocabularyExtractor::extract({entry, entry, entry}, {text}, 1, 10);
    (void)EditLearnPolicy::classify({text, text});
    // Splitting at half the length makes a before and after pair from one input; the second diff
    // compares the text with itself plus an inserted word in the middle.
    const qsizetype half = text.size() / 2;
    (void)PasteEditDiffer::corrections(text.left(half), text.mid(half));
    (void)PasteEditDiffer::corrections(text, text.left(half) + QStringLiteral(" fuzzed ") + text.mid(half));
    return 0;
}
