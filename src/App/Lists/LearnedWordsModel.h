#pragma once
// The learned vocabulary, newest first ("learned-vocabulary.json"): words from corrections
// learned after pastes, and names and jargon that recur in the history.

#include "App/Lists/WordListModel.h"
#include "History/HistoryEntry.h"

namespace murvane {

class ManualWordsModel;
class ReplacementsModel;

class LearnedWordsModel final : public WordListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")

public:
    // The user's own words and replacements count as known: they are never learned again.
    LearnedWordsModel(LearnedVocabularyStore &store, const ManualWordsModel &manual,
                      const ReplacementsModel &replacements, QObject *parent = nullptr);

    // Puts the words not yet listed in front.
    void merge(const QStringList &terms);
    // Every word equal to it ignoring case.
    Q_INVOKABLE void removeLearnedTerm(const QString &term);
    // Learns the names and jargon that recur at least 3 times in `history` and are not known yet,
    // at most 100 a pass.
    void relearnVocabulary(const QList<HistoryEntry> &history);

private:
    const ManualWordsModel &m_manual;
    const ReplacementsModel &m_replacements;
};

} // namespace murvane
