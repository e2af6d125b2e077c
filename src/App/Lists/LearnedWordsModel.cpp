#include "App/Lists/LearnedWordsModel.h"

#include "App/Lists/ManualWordsModel.h"
#include "App/Lists/ReplacementsModel.h"
#include "Learning/LearnedVocabularyStore.h"
#include "Learning/VocabularyExtractor.h"
#include "Support/SerialQueue.h"
#include "Support/UnicodeText.h"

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
    , m_relearning(std::make_unique<SerialQueue>(QStringLiteral("murvane.relearn")))
{
}

LearnedWordsModel::~LearnedWordsModel() = default;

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

QSet<QString> LearnedWordsModel::knownTerms() const
{
    QSet<QString> known;
    for (const CorrectionRow &row : m_replacements.rows())
        known.insert(row.replace);
    for (const QString &term : terms())
        known.insert(term);
    for (const QString &term : m_manual.terms())
        known.insert(term);
    return known;
}

void LearnedWordsModel::relearnVocabulary(const QList<HistoryEntry> &history)
{
    // Both snapshots are shared copies: the worker never sees a list change under it.
    m_relearning->async([this, history, known = knownTerms()] {
        QStringList found = VocabularyExtractor::extract(history, known, relearnMinOccurrences, relearnLimit);
        if (found.isEmpty())
            return;
        QMetaObject::invokeMethod(
            this, [this, found = std::move(found)] { mergeRelearned(found); }, Qt::QueuedConnection);
    });
}

// The user may have added or removed words while the worker read.
void LearnedWordsModel::mergeRelearned(const QStringList &found)
{
    const QSet<QString> known = knownTerms();
    QSet<QString> knownFolded;
    for (const QString &term : known)
        knownFolded.insert(UnicodeText::lowercased(term));
    QStringList fresh;
    for (const QString &term : found) {
        if (!knownFolded.contains(UnicodeText::lowercased(term)))
            fresh.append(term);
    }
    if (!fresh.isEmpty())
        merge(fresh);
}

} // namespace murvane
