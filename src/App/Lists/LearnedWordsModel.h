#pragma once
// The learned vocabulary, newest first ("learned-vocabulary.json"): words from corrections
// learned after pastes, and names and jargon that recur in the history.

#include "App/Lists/WordListModel.h"
#include "History/HistoryEntry.h"

#include <memory>

namespace murvane {

class ManualWordsModel;
class SerialQueue;
class ReplacementsModel;

class LearnedWordsModel final : public WordListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")

public:
    // The user's own words and replacements count as known: they are never learned again.
    LearnedWordsModel(LearnedVocabularyStore &store, const ManualWordsModel &manual,
                      const ReplacementsModel &replacements, QObject *parent = nullptr);
    ~LearnedWordsModel() override;

    // Puts the words not yet listed in front.
    void merge(const QStringList &terms);
    // Every word equal to it ignoring case.
    Q_INVOKABLE void removeLearnedTerm(const QString &term);
    // Learns the names and jargon that recur at least 3 times in `history` and are not known yet,
    // at most 100 a pass. The history is read on a worker; what it finds is merged here later.
    void relearnVocabulary(const QList<HistoryEntry> &history);

private:
    void mergeRelearned(const QStringList &found);

    const ManualWordsModel &m_manual;
    const ReplacementsModel &m_replacements;
    std::unique_ptr<SerialQueue> m_relearning; // last: drained before the rest goes
};

} // namespace murvane
