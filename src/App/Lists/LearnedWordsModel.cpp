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

QSet<QString> knownTerms(const QList<CorrectionRow> &replacements, const QStringList &learned,
                         const QStringList &manual)
{
    QSet<QString> known;
    known.reserve(replacements.size() + learned.size() + manual.size());
    for (const CorrectionRow &row : replacements)
        known.insert(row.replace);
    for (const QString &term : learned)
        known.insert(term);
    for (const QString &term : manual)
        known.insert(term);
    return known;
}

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

void LearnedWordsModel::relearnVocabulary(const QList<HistoryEntry> &history)
{
    // Shared copies, taken here: the worker never sees a list change under it, and a large
    // dictionary is gathered into a set there rather than on this thread.
    m_relearning->async([this, history, replacements = m_replacements.rows(), learned = terms(),
                         manual = m_manual.terms()] {
        QStringList found = VocabularyExtractor::extract(history, knownTerms(replacements, learned, manual),
                                                         relearnMinOccurrences, relearnLimit);
        if (found.isEmpty())
            return;
        QMetaObject::invokeMethod(
            this, [this, found = std::move(found)] { mergeRelearned(found); }, Qt::QueuedConnection);
    });
}

// The user may have added or removed words while the worker read.
void LearnedWordsModel::mergeRelearned(const QStringList &found)
{
    QSet<QString> knownFolded;
    for (const QString &term : knownTerms(m_replacements.rows(), terms(), m_manual.terms()))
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
