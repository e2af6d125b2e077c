/*
 * Builds each store from its data file, then the list models over them. The order follows what
 * each model's constructor takes by reference: replacements and manual words before learned words,
 * and learned words before history and correction events. Members are destroyed in reverse order,
 * so each referenced object outlives the models that use it.
 */
#include "App/Lists/UserLists.h"

#include "App/Lists/CorrectionEventsModel.h"
#include "App/Lists/HistoryModel.h"
#include "App/Lists/LearnedWordsModel.h"
#include "App/Lists/ManualWordsModel.h"
#include "App/Lists/ReplacementsModel.h"
#include "App/Lists/ShortcutsModel.h"
#include "Corrections/CorrectionsEditor.h"
#include "History/HistoryStore.h"
#include "Learning/CorrectionEventStore.h"
#include "Learning/LearnedVocabularyStore.h"

namespace murvane {

namespace {

// Passed to the history store together with its file and the clock.
constexpr int maxHistoryEntries = 500;

} // namespace

UserLists::UserLists(const DataFiles &files, Clock clock)
{
    // Replacements and snippets use the same editor type, each over its own file.
    m_correctionsEditor = std::make_unique<CorrectionsEditor>(files.corrections);
    m_snippetsEditor = std::make_unique<CorrectionsEditor>(files.snippets);
    m_historyStore = std::make_unique<HistoryStore>(files.history, maxHistoryEntries, clock);
    m_learnedStore = std::make_unique<LearnedVocabularyStore>(files.learnedVocabulary);
    // The learned list is pruned at load, before any model reads it; the hints store gets no such
    // pass.
    m_learnedStore->dropLetterlessAndCommonTerms();
    m_hintsStore = std::make_unique<LearnedVocabularyStore>(files.manualHints);
    m_correctionEventStore = std::make_unique<CorrectionEventStore>(files.correctionEvents);

    m_replacements = std::make_unique<ReplacementsModel>(*m_correctionsEditor);
    m_shortcuts = std::make_unique<ShortcutsModel>(*m_snippetsEditor);
    m_manualWords = std::make_unique<ManualWordsModel>(*m_hintsStore);
    m_learnedWords = std::make_unique<LearnedWordsModel>(*m_learnedStore, *m_manualWords, *m_replacements);
    m_history = std::make_unique<HistoryModel>(*m_historyStore, *m_learnedWords);
    m_correctionEvents
        = std::make_unique<CorrectionEventsModel>(*m_correctionEventStore, *m_replacements, *m_learnedWords, clock);
}

UserLists::~UserLists() = default;

} // namespace murvane
