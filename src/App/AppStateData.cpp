// The central state's operations on the user's data: each changes its store (which persists),
// then replaces the mirror with the store's list.

#include "App/AppState.h"

#include "App/Lists/MirrorListModel.h"
#include "App/Lists/RoleFilterModel.h"
#include "Corrections/CorrectionsEditor.h"
#include "History/HistoryStore.h"
#include "Learning/CorrectionEventStore.h"
#include "Learning/EditLearnPolicy.h"
#include "Learning/LearnedVocabularyStore.h"
#include "Learning/VocabularyExtractor.h"
#include "Support/Log.h"
#include "Support/UnicodeText.h"
#include "Transcription/KeytermBuilder.h"

#include <QSet>

#include <algorithm>

namespace murvane {

namespace {

// How many learned words the vocabulary takes; the whole is cut at this plus 50.
constexpr int learnedVocabularyCap = 30;
// A word recurring this often in the history is a candidate; at most so many per pass.
constexpr int relearnMinOccurrences = 3;
// Both limits go to VocabularyExtractor::extract in relearnVocabulary, which runs after each
// history append.
constexpr int relearnLimit = 100;

// An empty optional becomes an invalid QVariant, so a view gets no value instead of an empty
// string.
QVariant optionalValue(const std::optional<QString> &value)
{
    return value ? QVariant(*value) : QVariant();
}

// The replacement and shortcut mirrors share these roles; each role pairs a name with the getter
// that reads it from one row.
QList<MirrorList<CorrectionRow>::Role> correctionRowRoles()
{
    return {
        {"find", [](const CorrectionRow &row) { return QVariant(row.find); }},
        {"replace", [](const CorrectionRow &row) { return QVariant(row.replace); }},
    };
}

// A single term role, used by the learned and manual word mirrors.
QList<MirrorList<QString>::Role> termRoles()
{
    return {{"term", [](const QString &term) { return QVariant(term); }}};
}

// A missing duration also becomes an invalid QVariant; appendHistory stores none for a duration of
// zero or less.
QList<MirrorList<HistoryEntry>::Role> historyEntryRoles()
{
    return {
        {"text", [](const HistoryEntry &entry) { return QVariant(entry.text); }},
        {"entryId", [](const HistoryEntry &entry) { return QVariant(entry.id); }},
        {"createdAt", [](const HistoryEntry &entry) { return QVariant(entry.createdAt); }},
        {"durationSeconds",
         [](const HistoryEntry &entry) { return entry.durationSeconds ? QVariant(*entry.durationSeconds) : QVariant(); }},
        {"rawText", [](const HistoryEntry &entry) { return optionalValue(entry.rawText); }},
    };
}

// status is wrapped with fromValue so the pending filter built in createMirrors can compare it
// with CorrectionEventStatus::pending.
QList<MirrorList<CorrectionEvent>::Role> correctionEventRoles()
{
    return {
        {"corrected", [](const CorrectionEvent &event) { return QVariant(event.corrected); }},
        {"original", [](const CorrectionEvent &event) { return QVariant(event.original); }},
        {"eventId", [](const CorrectionEvent &event) { return QVariant(event.id); }},
        {"appName", [](const CorrectionEvent &event) { return optionalValue(event.appName); }},
        {"createdAt", [](const CorrectionEvent &event) { return QVariant(event.createdAt); }},
        {"status", [](const CorrectionEvent &event) { return QVariant::fromValue(event.status); }},
    };
}

// A linear search by id; the result points into the list passed in and is null when no item
// matches.
template <typename T>
const T *findById(const QList<T> &items, const QUuid &id)
{
    const auto found = std::find_if(items.begin(), items.end(), [&](const T &item) { return item.id == id; });
    return found == items.end() ? nullptr : &*found;
}

} // namespace

// Every mirror is parented to the state and so is freed with it. The events mirror must exist
// before the filter is built, because the filter takes its status role and shows only the rows
// whose status is pending.
void AppState::createMirrors()
{
    m_correctionRows = new MirrorList<CorrectionRow>(correctionRowRoles(), this);
    m_snippetRows = new MirrorList<CorrectionRow>(correctionRowRoles(), this);
    m_historyEntries = new MirrorList<HistoryEntry>(historyEntryRoles(), this);
    m_learnedVocabulary = new MirrorList<QString>(termRoles(), this);
    m_manualHints = new MirrorList<QString>(termRoles(), this);
    m_correctionEvents = new MirrorList<CorrectionEvent>(correctionEventRoles(), this);
    m_pendingCorrectionEvents = new RoleFilterModel(m_correctionEvents, m_correctionEvents->role("status"),
                                                    QVariant::fromValue(CorrectionEventStatus::pending), this);
}

// --- Mirrors ---

const QList<CorrectionRow> &AppState::correctionRows() const { return m_correctionRows->items(); }
const QList<CorrectionRow> &AppState::snippetRows() const { return m_snippetRows->items(); }
const QList<HistoryEntry> &AppState::historyEntries() const { return m_historyEntries->items(); }
const QStringList &AppState::learnedVocabulary() const { return m_learnedVocabulary->items(); }
const QStringList &AppState::manualHints() const { return m_manualHints->items(); }
const QList<CorrectionEvent> &AppState::correctionEvents() const { return m_correctionEvents->items(); }

QAbstractListModel *AppState::correctionRowsModel() const { return m_correctionRows; }
QAbstractListModel *AppState::snippetRowsModel() const { return m_snippetRows; }
QAbstractListModel *AppState::historyEntriesModel() const { return m_historyEntries; }
QAbstractListModel *AppState::learnedVocabularyModel() const { return m_learnedVocabulary; }
QAbstractListModel *AppState::manualHintsModel() const { return m_manualHints; }
QAbstractListModel *AppState::correctionEventsModel() const { return m_correctionEvents; }
QAbstractItemModel *AppState::pendingCorrectionEventsModel() const { return m_pendingCorrectionEvents; }

// assign decides whether anything changed, and the given signal is emitted only when it returns
// true, so refreshing with an unchanged store list sends nothing.
template <typename T>
void AppState::refresh(MirrorList<T> *mirror, const QList<T> &items, void (AppState::*changed)())
{
    if (mirror->assign(items))
        emit(this->*changed)();
}

// Each refresh pairs one mirror with the list its store or editor now holds; the operations below
// call it after every change to that store.
void AppState::refreshCorrectionRows()
{
    refresh(m_correctionRows, m_correctionsEditor->entries(), &AppState::correctionRowsChanged);
}

void AppState::refreshSnippetRows()
{
    refresh(m_snippetRows, m_snippetsEditor->entries(), &AppState::snippetRowsChanged);
}

void AppState::refreshHistoryEntries()
{
    refresh(m_historyEntries, m_historyStore->entries(), &AppState::historyEntriesChanged);
}

void AppState::refreshLearnedVocabulary()
{
    refresh(m_learnedVocabulary, m_learnedStore->terms(), &AppState::learnedVocabularyChanged);
}

void AppState::refreshManualHints()
{
    refresh(m_manualHints, m_hintsStore->terms(), &AppState::manualHintsChanged);
}

void AppState::refreshCorrectionEvents()
{
    refresh(m_correctionEvents, m_correctionEventStore->events(), &AppState::correctionEventsChanged);
}

// --- Derived values ---

QStringList AppState::allVocabulary() const
{
    // Built from the mirrors: manual hints, then each replacement text, then at most
    // learnedVocabularyCap learned terms, combined by KeytermBuilder.
    QStringList manual = manualHints();
    for (const CorrectionRow &row : correctionRows())
        manual.append(row.replace);
    return KeytermBuilder::combined(manual, learnedVocabulary(), learnedVocabularyCap);
}

// A copied subset of the events mirror, chosen by the same test as the pending filter model.
QList<CorrectionEvent> AppState::pendingCorrectionEvents() const
{
    QList<CorrectionEvent> pending;
    for (const CorrectionEvent &event : correctionEvents()) {
        if (event.status == CorrectionEventStatus::pending)
            pending.append(event);
    }
    return pending;
}

// --- Learning ---

void AppState::relearnVocabulary()
{
    // Words already in a replacement, the learned list or the manual list are passed as known. The
    // set compares exact strings, so a known Foo does not cover foo.
    QSet<QString> known;
    for (const CorrectionRow &row : correctionRows())
        known.insert(row.replace);
    for (const QString &term : learnedVocabulary())
        known.insert(term);
    for (const QString &term : manualHints())
        known.insert(term);
    const QStringList found
        = VocabularyExtractor::extract(historyEntries(), known, relearnMinOccurrences, relearnLimit);
    // When nothing is found, the store and the mirror are left untouched.
    if (found.isEmpty())
        return;
    m_learnedStore->merge(found);
    refreshLearnedVocabulary();
}

void AppState::ingestObservedCorrections(const QList<ObservedCorrection> &corrections,
                                         const std::optional<QString> &appName)
{
    for (const ObservedCorrection &correction : corrections) {
        // Each correction is classified and given its own timestamp.
        const EditLearnPolicy::Outcome outcome = EditLearnPolicy::classify(correction);
        const QDateTime createdAt = now();

        // Logged once while not dismissed: a correction the user dismissed may come back for review.
        const QString original = UnicodeText::lowercased(correction.original);
        const QString corrected = UnicodeText::lowercased(correction.corrected);
        // Events are read from the store, not the mirror, because the mirror is refreshed only
        // after the loop.
        const QList<CorrectionEvent> &events = m_correctionEventStore->events();
        const bool duplicate = std::any_of(events.begin(), events.end(), [&](const CorrectionEvent &event) {
            return event.status != CorrectionEventStatus::dismissed
                && UnicodeText::lowercased(event.original) == original
                && UnicodeText::lowercased(event.corrected) == corrected;
        });
        if (duplicate)
            continue;

        // An auto-learned correction is logged as autoLearned and its corrected text is merged
        // into the learned words at once; any other outcome waits as pending for review.
        const bool autoLearn = outcome == EditLearnPolicy::Outcome::autoLearn;
        m_correctionEventStore->add(CorrectionEvent{
            QUuid::createUuid(), correction.original, correction.corrected, appName, createdAt,
            autoLearn ? CorrectionEventStatus::autoLearned : CorrectionEventStatus::pending});
        if (autoLearn) {
            m_learnedStore->merge({correction.corrected});
            refreshLearnedVocabulary();
            Log::coordinator().notice(QStringLiteral("[editlearn] auto-learned \"%1\"").arg(correction.corrected));
        }
    }
    // One refresh covers every event added in the loop, and it runs even when all were skipped.
    refreshCorrectionEvents();
}

// --- History ---

void AppState::appendHistory(const QString &text, double durationSeconds, const std::optional<QString> &rawText)
{
    // A duration of zero or less is stored as none, so 0.0 gives no duration. Each append then
    // runs the relearning again over the whole history.
    m_historyStore->append(text, durationSeconds > 0 ? std::optional(durationSeconds) : std::nullopt, rawText);
    refreshHistoryEntries();
    relearnVocabulary();
}

void AppState::updateHistoryEntry(const QUuid &id, const QString &text)
{
    // Editing, removing and clearing refresh the history but do not relearn; learned words already
    // taken stay.
    m_historyStore->update(id, text);
    refreshHistoryEntries();
}

void AppState::removeHistoryEntry(const QUuid &id)
{
    m_historyStore->remove(id);
    refreshHistoryEntries();
}

void AppState::clearHistory()
{
    m_historyStore->clear();
    refreshHistoryEntries();
}

// --- Words ---

void AppState::addHint(const QString &term)
{
    // A term that trims to nothing, such as only spaces, is dropped; the trimmed form is what gets
    // merged.
    const QString trimmed = UnicodeText::trimmed(term);
    if (trimmed.isEmpty())
        return;
    m_hintsStore->merge({trimmed});
    refreshManualHints();
}

void AppState::removeHint(const QString &term)
{
    // Unlike addHint, this passes the term to the store untrimmed.
    m_hintsStore->remove(term);
    refreshManualHints();
}

void AppState::removeLearnedTerm(const QString &term)
{
    m_learnedStore->remove(term);
    refreshLearnedVocabulary();
}

// --- Replacements and shortcuts ---

void AppState::addCorrection(const QString &find, const QString &replace)
{
    // find and replace reach the editor as given, with no trimming or emptiness test here.
    m_correctionsEditor->add(find, replace);
    refreshCorrectionRows();
}

void AppState::removeCorrection(const QString &find)
{
    m_correctionsEditor->remove(find);
    refreshCorrectionRows();
}

void AppState::addSnippet(const QString &phrase, const QString &expansion)
{
    // Both sides must contain more than whitespace, but the editor receives the untrimmed strings.
    if (UnicodeText::trimmed(phrase).isEmpty() || UnicodeText::trimmed(expansion).isEmpty())
        return;
    m_snippetsEditor->add(phrase, expansion);
    refreshSnippetRows();
}

void AppState::removeSnippet(const QString &phrase)
{
    m_snippetsEditor->remove(phrase);
    refreshSnippetRows();
}

// --- Review of learned corrections ---

void AppState::acceptCorrectionEvent(const CorrectionEvent &event)
{
    // Accepting turns the event into a replacement from its original to its corrected text, then
    // marks the event accepted; each step refreshes its own mirror.
    m_correctionsEditor->add(event.original, event.corrected);
    refreshCorrectionRows();
    m_correctionEventStore->setStatus(CorrectionEventStatus::accepted, event.id);
    refreshCorrectionEvents();
}

void AppState::dismissCorrectionEvent(const CorrectionEvent &event)
{
    // Dismissing only sets the status; nothing is removed from the store or from the word lists.
    m_correctionEventStore->setStatus(CorrectionEventStatus::dismissed, event.id);
    refreshCorrectionEvents();
}

void AppState::acceptCorrectionEvent(const QUuid &id)
{
    // The event is copied out of the mirror before the call, because the call's refreshes reassign
    // that list; an unknown id does nothing.
    if (const CorrectionEvent *event = findById(correctionEvents(), id))
        acceptCorrectionEvent(CorrectionEvent(*event));
}

void AppState::dismissCorrectionEvent(const QUuid &id)
{
    // The same lookup and copy as for accepting.
    if (const CorrectionEvent *event = findById(correctionEvents(), id))
        dismissCorrectionEvent(CorrectionEvent(*event));
}

} // namespace murvane
