#include "App/Lists/LearnedWordsModel.h"

#include "App/Lists/ManualWordsModel.h"
#include "App/Lists/ReplacementsModel.h"
#include "Learning/LearnedVocabularyStore.h"
#include "Learning/VocabularyExtractor.h"

#include <QSet>

namespace murvane {

namespace {

// A word recurring this often in the history is a candidate; at most so many per pass.
constexpr int relearnMinOccurrences = 3;
constexpr int relearnLimit = 100;

} // namespace

LearnedWordsModel::LearnedWordsModel(LearnedVocabularyStore &store, const ManualWordsModel &manual,
                                     const ReplacementsModel &replacements, QObject *parent)
    : WordListModel(store, parent)
    , m_manual(manual)
    , m_replacements(replacements)
{
}

void LearnedWordsModel::merge(const QStringList &terms)
{
    store().merge(terms);
    refresh();
}

void LearnedWordsModel::removeLearnedTerm(const QString &term)
{
    store().remove(term);
    refresh();
}

void LearnedWordsModel::relearnVocabulary(const QList<HistoryEntry> &history)
{
    QSet<QString> known;
    for (const CorrectionRow &row : m_replacements.rows())
        known.insert(row.replace);
    for (const QString &term : terms())
        known.insert(term);
    for (const QString &term : m_manual.terms())
        known.insert(term);
    const QStringList found = VocabularyExtractor::extract(history, known, relearnMinOccurrences, relearnLimit);
    if (!found.isEmpty())
        merge(found);
}

} // namespace murvane
