#pragma once
// The dictionary page's state and actions: the selected tab and which tabs show, the search, the
// add row's rules, removal with a five-second undo, the review of corrections learned from edits,
// why the user's words may not be applied, and the file that could not be read or written. It
// changes the user's data only through the typed list models of the central state.

#include "MainWindow/AddTermKind.h"
#include "MainWindow/DictionaryTab.h"
#include "MainWindow/DictionaryTermsModel.h"
#include "MainWindow/RemovedTerm.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantList>
#include <qqmlregistration.h>

#include <chrono>
#include <optional>

namespace murvane {

class AppState;

class DictionaryPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("App/AppState.h")
    Q_DISABLE_COPY_MOVE(DictionaryPageModel)
    // Set once, by the page.
    Q_PROPERTY(murvane::AppState *appState READ appState WRITE setAppState NOTIFY appStateChanged)
    Q_PROPERTY(murvane::DictionaryTabEnum::Tab tab READ tab WRITE setTab NOTIFY tabChanged)
    // The tabs the pills show, in order.
    Q_PROPERTY(QVariantList visibleTabs READ visibleTabs NOTIFY visibleTabsChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(QString tabDescription READ tabDescription NOTIFY tabChanged)
    // The selected tab's cards.
    Q_PROPERTY(murvane::DictionaryTermsModel *terms READ terms NOTIFY tabChanged)
    // What the grid says when it has no card.
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY emptyTextChanged)
    // "cleanupOff" or "hindi" on the Words tab when the words are not applied; empty otherwise.
    Q_PROPERTY(QString wordsUnused READ wordsUnused NOTIFY wordsUnusedChanged)
    Q_PROPERTY(QString wordsUnusedText READ wordsUnusedText NOTIFY wordsUnusedChanged)
    Q_PROPERTY(bool hasAddRow READ hasAddRow NOTIFY tabChanged)
    Q_PROPERTY(bool hasSecondField READ hasSecondField NOTIFY tabChanged)
    Q_PROPERTY(QString primaryPlaceholder READ primaryPlaceholder NOTIFY tabChanged)
    Q_PROPERTY(QString secondaryPlaceholder READ secondaryPlaceholder NOTIFY tabChanged)
    // The undo line's sentence; empty while there is nothing to undo.
    Q_PROPERTY(QString undoMessage READ undoMessage NOTIFY undoChanged)
    // The selected tab's file that could not be read or written, as a sentence naming it.
    Q_PROPERTY(QString fileError READ fileError NOTIFY fileErrorChanged)

public:
    enum class WordsUnused { cleanupOff, hindi };

    static constexpr std::chrono::milliseconds undoWindow{5000};

    explicit DictionaryPageModel(QObject *parent = nullptr);
    DictionaryPageModel(AppState &state, QObject *parent = nullptr);
    ~DictionaryPageModel() override;

    // Why the Words tab's words are not applied: clean-up off first, then Hindi dictation.
    static std::optional<WordsUnused> wordsUnusedFor(bool cleanupOff, const QString &dictationLanguage,
                                                     bool languageModeHindi);

    AppState *appState() const { return m_state; }
    void setAppState(AppState *state);
    DictionaryTab tab() const { return m_tab; }
    // Any change of tab takes the undo line away; the removal stays done.
    void setTab(DictionaryTab tab);
    QList<DictionaryTab> tabs() const;
    QVariantList visibleTabs() const;
    QString query() const { return m_query; }
    void setQuery(const QString &query);
    QString tabDescription() const { return DictionaryTabs::description(m_tab); }
    DictionaryTermsModel *terms() const;
    DictionaryTermsModel *termsOf(DictionaryTab tab) const;
    QString emptyText() const;
    QString wordsUnused() const;
    QString wordsUnusedText() const;
    bool hasAddRow() const { return AddTermKinds::forTab(m_tab).has_value(); }
    bool hasSecondField() const;
    QString primaryPlaceholder() const;
    QString secondaryPlaceholder() const;
    const std::optional<RemovedTerm> &removed() const { return m_removed; }
    QString undoMessage() const { return m_removed ? m_removed->message() : QString(); }
    QString fileError() const { return m_fileError; }
    bool undoTimerActive() const { return m_undoTimer.isActive(); }

    Q_INVOKABLE QString tabTitle(murvane::DictionaryTabEnum::Tab tab) const { return DictionaryTabs::title(tab); }
    // Whether the add row may hand these texts over (the Add button's state).
    Q_INVOKABLE bool canAdd(const QString &primary, const QString &secondary) const;
    // Adds to the selected tab's list; whether the list now holds the term, which clears the add
    // row even when the file could not be written (the file error says so). False leaves the row
    // with what was typed.
    Q_INVOKABLE bool add(const QString &primary, const QString &secondary);
    // Removes the selected tab's card at `row`, and offers undo for five seconds.
    Q_INVOKABLE void remove(int row);
    // Puts the last removed entry back where it was, in its own list or file.
    Q_INVOKABLE void undo();
    Q_INVOKABLE void clearUndo();
    // The review card at `row` of "From your edits".
    Q_INVOKABLE void accept(int row);
    Q_INVOKABLE void dismiss(int row);

    // The undo window ran out (the timer's end; tests call it instead of waiting).
    void expireUndo();

signals:
    void appStateChanged();
    void tabChanged();
    void visibleTabsChanged();
    void queryChanged();
    void emptyTextChanged();
    void wordsUnusedChanged();
    void undoChanged();
    void fileErrorChanged();

private:
    void build();
    void pendingChanged();
    void updateFileError();
    void setRemoved(std::optional<RemovedTerm> removed);
    std::optional<WordsUnused> wordsUnusedNow() const;

    AppState *m_state = nullptr;
    DictionaryTab m_tab = DictionaryTab::words;
    QString m_query;
    DictionaryTermsModel *m_words = nullptr;
    DictionaryTermsModel *m_replacements = nullptr;
    DictionaryTermsModel *m_shortcuts = nullptr;
    DictionaryTermsModel *m_review = nullptr;
    bool m_hasPendingEdits = false;
    std::optional<RemovedTerm> m_removed;
    QTimer m_undoTimer;
    QString m_fileError;
};

} // namespace murvane
