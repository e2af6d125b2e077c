/*
 * Builds four DictionaryTermsModel lists once, when the app state is first set. Each list comes
 * from a lambda that turns one of the state's list models into cards and runs again whenever that
 * model reports a change. The tab, query, add, remove-with-undo and review actions all work on the
 * selected tab and write only through the state's list models. After each write, updateFileError
 * recomputes the single error sentence for that tab. Pending correction events decide whether
 * "From your edits" is among the visible tabs. One undo record lives until a tab change, an undo,
 * or the end of the timer.
 */
#include "MainWindow/DictionaryPageModel.h"

#include "App/AppState.h"
#include "App/Lists/CorrectionEventsModel.h"
#include "App/Lists/LearnedWordsModel.h"
#include "App/Lists/ManualWordsModel.h"
#include "App/Lists/ReplacementsModel.h"
#include "App/Lists/ShortcutsModel.h"
#include "MainWindow/DictionarySearch.h"
#include "MainWindow/WordEntry.h"
#include "Settings/Preferences.h"
#include "Support/UnicodeText.h"

#include <algorithm>

namespace murvane {

namespace {

// Replacements and shortcuts share one card form: the find text as primary and the replacement as
// the always-shown second field.
QList<DictionaryCard> ruleCards(const QList<CorrectionRow> &rows)
{
    QList<DictionaryCard> cards;
    cards.reserve(rows.size());
    for (const CorrectionRow &row : rows) {
        DictionaryCard card;
        card.primary = row.find;
        card.secondary = row.replace;
        card.hasSecondary = true;
        cards.append(std::move(card));
    }
    return cards;
}

QString firstNonEmpty(const QString &a, const QString &b)
{
    return a.isEmpty() ? b : a;
}

// Whether the list now holds the word as the add row gave it (a word is one ignoring case).
bool listsWord(const QStringList &terms, const QString &typed)
{
    // Only the typed text is trimmed; both sides are lowercased, so a typed " Kubernetes " matches
    // a stored "kubernetes".
    const QString key = UnicodeText::lowercased(UnicodeText::trimmed(typed));
    return std::any_of(terms.begin(), terms.end(),
                       [&key](const QString &term) { return UnicodeText::lowercased(term) == key; });
}

// Whether the list now holds the rule as the add row gave it.
bool listsRule(const QList<CorrectionRow> &rows, const QString &find, const QString &replace)
{
    // Both fields are trimmed and then compared exactly, so case counts here, unlike for words.
    const CorrectionRow typed{UnicodeText::trimmed(find), UnicodeText::trimmed(replace)};
    return std::any_of(rows.begin(), rows.end(), [&typed](const CorrectionRow &row) {
        return row.find == typed.find && row.replace == typed.replace;
    });
}

} // namespace

DictionaryPageModel::DictionaryPageModel(QObject *parent)
    : QObject(parent)
{
    m_undoTimer.setSingleShot(true);
    m_undoTimer.setInterval(undoWindow);
    connect(&m_undoTimer, &QTimer::timeout, this, &DictionaryPageModel::expireUndo);
}

DictionaryPageModel::DictionaryPageModel(AppState &state, QObject *parent)
    : DictionaryPageModel(parent)
{
    setAppState(&state);
}

DictionaryPageModel::~DictionaryPageModel() = default;

std::optional<DictionaryPageModel::WordsUnused>
DictionaryPageModel::wordsUnusedFor(bool cleanupOff, const QString &dictationLanguage, bool languageModeHindi)
{
    // Clean-up off comes first: it wins even when the language is "hi".
    if (cleanupOff)
        return WordsUnused::cleanupOff;
    // With automatic language, only the Hindi language mode leaves the words unused; any other
    // explicit language gives no reason.
    if (dictationLanguage == QLatin1String("auto"))
        return languageModeHindi ? std::optional(WordsUnused::hindi) : std::nullopt;
    if (dictationLanguage == QLatin1String("hi"))
        return WordsUnused::hindi;
    return std::nullopt;
}

void DictionaryPageModel::setAppState(AppState *state)
{
    // Set once: a second call, or a null state, is ignored, so the lists are never rebuilt for
    // another state.
    if (m_state || !state)
        return;
    m_state = state;
    // build runs before the signals, so QML reading terms or visibleTabs on them finds the models
    // in place.
    build();
    emit appStateChanged();
    emit tabChanged();
    emit visibleTabsChanged();
    emit emptyTextChanged();
    emit wordsUnusedChanged();
}

void DictionaryPageModel::build()
{
    AppState &state = *m_state;
    ManualWordsModel &manual = state.manualWords();
    LearnedWordsModel &learned = state.learnedWords();
    ReplacementsModel &replacements = state.replacements();
    ShortcutsModel &shortcuts = state.shortcuts();
    CorrectionEventsModel &events = state.correctionEvents();

    // The card lambdas hold references to the state's list models and read them again each time
    // follow reports a change.
    m_words = new DictionaryTermsModel(
        DictionaryTab::words,
        [&manual, &learned] {
            // Manual and learned terms merge into one list; learned ones carry the "auto" tag and
            // the flag remove uses to choose the list.
            const QList<WordEntry> entries = WordEntry::merged(manual.terms(), learned.terms());
            QList<DictionaryCard> cards;
            cards.reserve(entries.size());
            for (const WordEntry &entry : entries) {
                DictionaryCard card;
                card.primary = entry.term;
                card.learned = entry.isLearned;
                if (entry.isLearned)
                    card.tag = QStringLiteral("auto");
                cards.append(std::move(card));
            }
            return cards;
        },
        this);
    m_words->follow(manual);
    m_words->follow(learned);

    m_replacements = new DictionaryTermsModel(
        DictionaryTab::replacements, [&replacements] { return ruleCards(replacements.rows()); }, this);
    m_replacements->follow(replacements);
    m_shortcuts = new DictionaryTermsModel(
        DictionaryTab::shortcuts, [&shortcuts] { return ruleCards(shortcuts.rows()); }, this);
    m_shortcuts->follow(shortcuts);

    m_review = new DictionaryTermsModel(
        DictionaryTab::fromEdits,
        [&events] {
            QList<DictionaryCard> cards;
            // Only pending events become cards; accepted or dismissed ones drop out at the next
            // rebuild.
            for (const CorrectionEvent &event : events.events()) {
                if (event.status != CorrectionEventStatus::pending)
                    continue;
                DictionaryCard card;
                card.primary = event.original;
                card.secondary = event.corrected;
                card.hasSecondary = true;
                card.note = event.appName.value_or(QString());
                // The event id is what accept and dismiss hand back to the events model.
                card.eventId = event.id;
                card.canAccept = CorrectionEventsModel::canAccept(event);
                cards.append(std::move(card));
            }
            return cards;
        },
        this);
    m_review->follow(events);

    // Any change in a card count can show or hide the empty text, so each model's countChanged
    // re-notifies it.
    for (DictionaryTermsModel *model : {m_words, m_replacements, m_shortcuts, m_review})
        connect(model, &ListModel::countChanged, this, &DictionaryPageModel::emptyTextChanged);
    // Seeded from the review list's total; later changes arrive through the events' pending model
    // in pendingChanged.
    m_hasPendingEdits = m_review->totalCount() > 0;
    connect(events.pendingModel(), &RoleFilterModel::countChanged, this, &DictionaryPageModel::pendingChanged);
    // A reload of either rule file may set or clear its file error.
    connect(&replacements, &RuleListModel::reloaded, this, &DictionaryPageModel::updateFileError);
    connect(&shortcuts, &RuleListModel::reloaded, this, &DictionaryPageModel::updateFileError);

    Preferences &preferences = state.preferences();
    // Each preference that feeds wordsUnusedFor re-notifies both wordsUnused properties.
    connect(&preferences, &Preferences::cleanupLevelChanged, this, &DictionaryPageModel::wordsUnusedChanged);
    connect(&preferences, &Preferences::dictationLanguageChanged, this, &DictionaryPageModel::wordsUnusedChanged);
    connect(&preferences, &Preferences::languageModeChanged, this, &DictionaryPageModel::wordsUnusedChanged);
    // Sets the error for the starting Words tab.
    updateFileError();
}

void DictionaryPageModel::setTab(DictionaryTab tab)
{
    if (tab == m_tab)
        return;
    m_tab = tab;
    clearUndo();
    emit tabChanged();
    emit emptyTextChanged();
    // The wordsUnused note applies only to the Words tab, so a tab change re-notifies it.
    emit wordsUnusedChanged();
    // fileError covers only the selected tab's files, so it is recomputed for the new tab.
    updateFileError();
}

QList<DictionaryTab> DictionaryPageModel::tabs() const
{
    return DictionaryTabs::visible(m_hasPendingEdits);
}

QVariantList DictionaryPageModel::visibleTabs() const
{
    QVariantList list;
    for (DictionaryTab tab : tabs())
        list.append(QVariant::fromValue(tab));
    return list;
}

void DictionaryPageModel::pendingChanged()
{
    // With no review list yet, this counts as nothing pending.
    const bool has = m_review && m_state->correctionEvents().pendingModel()->count() > 0;
    if (has == m_hasPendingEdits)
        return;
    m_hasPendingEdits = has;
    emit visibleTabsChanged();
    // If "From your edits" disappears while it is selected, the page falls back to Words; setTab
    // then clears undo and refreshes the texts.
    if (!tabs().contains(m_tab))
        setTab(DictionaryTab::words);
}

void DictionaryPageModel::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    // The models get the trimmed query while m_query keeps the raw text; a change of spaces alone
    // filters again with the same trimmed text.
    const QString trimmed = DictionarySearch::trimSpaces(query);
    for (DictionaryTermsModel *model : {m_words, m_replacements, m_shortcuts, m_review}) {
        if (model)
            model->setQuery(trimmed);
    }
    emit queryChanged();
    emit emptyTextChanged();
}

DictionaryTermsModel *DictionaryPageModel::terms() const
{
    return termsOf(m_tab);
}

DictionaryTermsModel *DictionaryPageModel::termsOf(DictionaryTab tab) const
{
    switch (tab) {
    case DictionaryTab::words:
        return m_words;
    case DictionaryTab::replacements:
        return m_replacements;
    case DictionaryTab::shortcuts:
        return m_shortcuts;
    case DictionaryTab::fromEdits:
        break;
    }
    // fromEdits, and any value outside the enum, give the review list.
    return m_review;
}

QString DictionaryPageModel::emptyText() const
{
    // terms() is null before the state is set, which falls through to the query or tab text.
    if (terms() && terms()->count() > 0)
        return {};
    const QString trimmed = DictionarySearch::trimSpaces(m_query);
    // Example: a query of " cat " gives Nothing matches "cat".
    if (!trimmed.isEmpty())
        return QStringLiteral("Nothing matches “%1”.").arg(trimmed);
    return DictionaryTabs::emptyText(m_tab);
}

std::optional<DictionaryPageModel::WordsUnused> DictionaryPageModel::wordsUnusedNow() const
{
    // Only the Words tab carries this note; other tabs, or no state, give none.
    if (!m_state || m_tab != DictionaryTab::words)
        return std::nullopt;
    const Preferences &preferences = m_state->preferences();
    return wordsUnusedFor(preferences.cleanupLevel() == CleanupLevel::off, preferences.dictationLanguage(),
                          preferences.languageMode() == LanguageMode::hi);
}

QString DictionaryPageModel::wordsUnused() const
{
    const std::optional<WordsUnused> reason = wordsUnusedNow();
    if (!reason)
        return {};
    return *reason == WordsUnused::cleanupOff ? QStringLiteral("cleanupOff") : QStringLiteral("hindi");
}

QString DictionaryPageModel::wordsUnusedText() const
{
    const std::optional<WordsUnused> reason = wordsUnusedNow();
    if (!reason)
        return {};
    return *reason == WordsUnused::cleanupOff ? QStringLiteral("Clean-up is off, so these words aren't used.")
                                              : QStringLiteral("Your words are used when dictating in English.");
}

bool DictionaryPageModel::hasSecondField() const
{
    const std::optional<AddTermKind> kind = AddTermKinds::forTab(m_tab);
    // The words kind, and tabs without an add row, have one field.
    return kind && *kind != AddTermKind::word;
}

QString DictionaryPageModel::primaryPlaceholder() const
{
    const std::optional<AddTermKind> kind = AddTermKinds::forTab(m_tab);
    return kind ? AddTermKinds::primaryPlaceholder(*kind) : QString();
}

QString DictionaryPageModel::secondaryPlaceholder() const
{
    const std::optional<AddTermKind> kind = AddTermKinds::forTab(m_tab);
    return kind ? AddTermKinds::secondaryPlaceholder(*kind) : QString();
}

bool DictionaryPageModel::canAdd(const QString &primary, const QString &secondary) const
{
    const std::optional<AddTermKind> kind = AddTermKinds::forTab(m_tab);
    return kind && AddTermKinds::canAdd(*kind, primary, secondary);
}

bool DictionaryPageModel::add(const QString &primary, const QString &secondary)
{
    // canAdd also rejects the tab without an add row, so the dereference below always has a kind.
    if (!m_state || !canAdd(primary, secondary))
        return false;
    bool listed = false;
    switch (*AddTermKinds::forTab(m_tab)) {
    case AddTermKind::word:
        // Success is judged by reading the list back, not by the add call, so a term that is
        // already listed counts as added.
        m_state->manualWords().addHint(primary);
        listed = listsWord(m_state->manualWords().terms(), primary);
        break;
    case AddTermKind::replacement:
        m_state->replacements().addCorrection(primary, secondary);
        listed = listsRule(m_state->replacements().rows(), primary, secondary);
        break;
    case AddTermKind::snippet:
        m_state->shortcuts().addSnippet(primary, secondary);
        listed = listsRule(m_state->shortcuts().rows(), primary, secondary);
        break;
    }
    updateFileError();
    return listed;
}

void DictionaryPageModel::remove(int row)
{
    DictionaryTermsModel *model = terms();
    // Out-of-range rows and a missing state or list are ignored.
    if (!m_state || !model || row < 0 || row >= model->count())
        return;
    const DictionaryCard card = model->card(row);
    std::optional<RemovedTerm> removed;
    switch (m_tab) {
    case DictionaryTab::words: {
        // A learned card is taken from the learned list and any other card from the manual one,
        // following the flag set when the cards were built.
        WordListModel &list = card.learned ? static_cast<WordListModel &>(m_state->learnedWords())
                                           : static_cast<WordListModel &>(m_state->manualWords());
        // What takeTerm returns is kept so undo can put it back; a word removal always records
        // undo.
        removed = RemovedTerm::word(card.primary, card.learned, list.takeTerm(card.primary));
        break;
    }
    case DictionaryTab::replacements:
        // A rule removal records undo only when take returned a row.
        if (const std::optional<CorrectionRow> taken = m_state->replacements().take(card.primary))
            removed = RemovedTerm::replacement(*taken);
        break;
    case DictionaryTab::shortcuts:
        if (const std::optional<CorrectionRow> taken = m_state->shortcuts().take(card.primary))
            removed = RemovedTerm::shortcut(*taken);
        break;
    case DictionaryTab::fromEdits:
        // Review cards are accepted or dismissed, never removed.
        return;
    }
    updateFileError();
    if (!removed)
        return;
    setRemoved(std::move(removed));
    // Only one removal is kept: a newer one replaces the record, and restarting the timer gives it
    // the full five seconds.
    m_undoTimer.start();
}

void DictionaryPageModel::undo()
{
    if (!m_state || !m_removed)
        return;
    // Copied because clearUndo below resets m_removed.
    const RemovedTerm removed = *m_removed;
    switch (removed.kind) {
    case RemovedTerm::Kind::word:
        if (removed.learned)
            m_state->learnedWords().restore(removed.takenWords);
        else
            m_state->manualWords().restore(removed.takenWords);
        break;
    case RemovedTerm::Kind::replacement:
        m_state->replacements().restore({removed.text, removed.second});
        break;
    case RemovedTerm::Kind::shortcut:
        m_state->shortcuts().restore({removed.text, removed.second});
        break;
    }
    // The record is dropped after restoring, so a second undo does nothing.
    clearUndo();
    updateFileError();
}

void DictionaryPageModel::clearUndo()
{
    m_undoTimer.stop();
    setRemoved(std::nullopt);
}

void DictionaryPageModel::expireUndo()
{
    m_undoTimer.stop();
    setRemoved(std::nullopt);
}

void DictionaryPageModel::setRemoved(std::optional<RemovedTerm> removed)
{
    // An equal record emits nothing, so clearing an already empty record is silent.
    if (removed == m_removed)
        return;
    m_removed = std::move(removed);
    emit undoChanged();
}

void DictionaryPageModel::accept(int row)
{
    if (!m_state || !m_review || row < 0 || row >= m_review->count())
        return;
    // The card's event id, not its row, identifies what the events model accepts.
    m_state->correctionEvents().acceptCorrectionEvent(m_review->card(row).eventId);
    updateFileError();
}

void DictionaryPageModel::dismiss(int row)
{
    if (!m_state || !m_review || row < 0 || row >= m_review->count())
        return;
    m_state->correctionEvents().dismissCorrectionEvent(m_review->card(row).eventId);
    updateFileError();
}

void DictionaryPageModel::updateFileError()
{
    if (!m_state)
        return;
    QString error;
    switch (m_tab) {
    case DictionaryTab::words:
        // The manual list's error comes first; the learned list's error shows only when the manual
        // one is empty.
        error = firstNonEmpty(m_state->manualWords().fileError(), m_state->learnedWords().fileError());
        break;
    case DictionaryTab::replacements:
        error = m_state->replacements().fileError();
        break;
    case DictionaryTab::shortcuts:
        error = m_state->shortcuts().fileError();
        break;
    case DictionaryTab::fromEdits:
        // The review tab shows the events file's error, or the replacements file's error when that
        // is empty.
        error = firstNonEmpty(m_state->correctionEvents().fileError(), m_state->replacements().fileError());
        break;
    }
    // Emits only when the sentence actually changes.
    if (error == m_fileError)
        return;
    m_fileError = error;
    emit fileErrorChanged();
}

} // namespace murvane
