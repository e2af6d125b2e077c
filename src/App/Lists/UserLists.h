#pragma once
// The user's data: a store over each data file and the list model over each store, built in the
// one order they depend on (the learned words know the user's own words and replacements; the
// history and the corrections teach the learned words). The composition root owns one.

#include "Support/DataFiles.h"

#include <QDateTime>

#include <functional>
#include <memory>

namespace murvane {

class CorrectionEventStore;
class CorrectionEventsModel;
class CorrectionsEditor;
class HistoryModel;
class HistoryStore;
class LearnedVocabularyStore;
class LearnedWordsModel;
class ManualWordsModel;
class ReplacementsModel;
class ShortcutsModel;

class UserLists final {
public:
    using Clock = std::function<QDateTime()>;

    // Loads every file. Words learned by an earlier version's looser rules go from the learned
    // list (never from the user's own words). `clock` empty: the system clock.
    explicit UserLists(const DataFiles &files, Clock clock = {});
    ~UserLists();
    UserLists(const UserLists &) = delete;
    UserLists &operator=(const UserLists &) = delete;

    HistoryStore &historyStore() const { return *m_historyStore; }

    HistoryModel &history() const { return *m_history; }
    ReplacementsModel &replacements() const { return *m_replacements; }
    ShortcutsModel &shortcuts() const { return *m_shortcuts; }
    LearnedWordsModel &learnedWords() const { return *m_learnedWords; }
    ManualWordsModel &manualWords() const { return *m_manualWords; }
    CorrectionEventsModel &correctionEvents() const { return *m_correctionEvents; }

private:
    // The stores, then the models over them; they go in the reverse order.
    std::unique_ptr<CorrectionsEditor> m_correctionsEditor;
    std::unique_ptr<CorrectionsEditor> m_snippetsEditor;
    std::unique_ptr<HistoryStore> m_historyStore;
    std::unique_ptr<LearnedVocabularyStore> m_learnedStore;
    std::unique_ptr<LearnedVocabularyStore> m_hintsStore;
    std::unique_ptr<CorrectionEventStore> m_correctionEventStore;
    std::unique_ptr<ReplacementsModel> m_replacements;
    std::unique_ptr<ShortcutsModel> m_shortcuts;
    std::unique_ptr<ManualWordsModel> m_manualWords;
    std::unique_ptr<LearnedWordsModel> m_learnedWords;
    std::unique_ptr<HistoryModel> m_history;
    std::unique_ptr<CorrectionEventsModel> m_correctionEvents;
};

} // namespace murvane
