#pragma once
// A central state over a temporary home, built as the composition root builds it: an in-memory
// settings store, an in-memory keychain (or the one a test hands in), a fake login item, and the
// user's stores and lists over the data files in the home's data folder. The state is built on
// demand, so a test can prepare the settings and files first. Header-only: the state lives in
// murvane_app, which the shared test library does not link.

#include "App/AppState.h"
#include "App/Lists/CorrectionEventsModel.h"
#include "App/Lists/HistoryModel.h"
#include "App/Lists/LearnedWordsModel.h"
#include "App/Lists/ManualWordsModel.h"
#include "App/Lists/ReplacementsModel.h"
#include "App/Lists/ShortcutsModel.h"
#include "Auth/AuthSession.h"
#include "Corrections/CorrectionsEditor.h"
#include "History/HistoryStore.h"
#include "Learning/CorrectionEventStore.h"
#include "Learning/LearnedVocabularyStore.h"
#include "Settings/LaunchAtLoginToggle.h"
#include "Settings/Preferences.h"
#include "Settings/SettingsStore.h"
#include "Support/DataFiles.h"
#include "Support/KeychainStore.h"
#include "Support/Log.h"
#include "testlib/FakeLoginItem.h"
#include "testlib/RecordingLogSink.h"
#include "testlib/TempHome.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTest>

#include <memory>

namespace murvane::test {

struct AppStateFixture {
    explicit AppStateFixture(std::shared_ptr<KeychainStore> keychainStore = std::make_shared<InMemoryKeychainStore>())
        : keychain(std::move(keychainStore))
    {
        Log::setSystemSink(log);
    }
    ~AppStateFixture() { drop(); }

    AppState &make()
    {
        const DataFiles files = DataFiles::in(folder());
        const auto clock = [this] { return now; };
        correctionsEditor = std::make_unique<CorrectionsEditor>(files.corrections);
        snippetsEditor = std::make_unique<CorrectionsEditor>(files.snippets);
        historyStore = std::make_unique<HistoryStore>(files.history, 500, clock);
        learnedStore = std::make_unique<LearnedVocabularyStore>(files.learnedVocabulary);
        learnedStore->dropLetterlessAndCommonTerms();
        hintsStore = std::make_unique<LearnedVocabularyStore>(files.manualHints);
        eventStore = std::make_unique<CorrectionEventStore>(files.correctionEvents);
        replacements = std::make_unique<ReplacementsModel>(*correctionsEditor);
        shortcuts = std::make_unique<ShortcutsModel>(*snippetsEditor);
        manualWords = std::make_unique<ManualWordsModel>(*hintsStore);
        learnedWords = std::make_unique<LearnedWordsModel>(*learnedStore, *manualWords, *replacements);
        history = std::make_unique<HistoryModel>(*historyStore, *learnedWords);
        correctionEvents = std::make_unique<CorrectionEventsModel>(*eventStore, *replacements, *learnedWords, clock);
        auth = std::make_shared<AuthSession>(SupabaseConfig{preferences.supabaseURL(), preferences.supabasePublishableKey()},
                                             Keychain{keychain}, [](const SupabaseConfig &) { return nullptr; },
                                             QString());
        state = std::make_unique<AppState>(preferences, launchToggle, auth,
                                           AppState::Lists{history.get(), replacements.get(), shortcuts.get(),
                                                           learnedWords.get(), manualWords.get(),
                                                           correctionEvents.get()});
        return *state;
    }

    // A new state over the same settings and files, as after a restart.
    AppState &remake()
    {
        drop();
        return make();
    }

    void drop()
    {
        state.reset();
        auth.reset();
        correctionEvents.reset();
        history.reset();
        learnedWords.reset();
        manualWords.reset();
        shortcuts.reset();
        replacements.reset();
        eventStore.reset();
        hintsStore.reset();
        learnedStore.reset();
        historyStore.reset();
        snippetsEditor.reset();
        correctionsEditor.reset();
    }

    QString folder() const { return home.dataHome() + QStringLiteral("/Murvane"); }
    QString path(const QString &name) const { return folder() + QLatin1Char('/') + name; }

    void writeFile(const QString &name, const QByteArray &bytes) const
    {
        QVERIFY(QDir().mkpath(folder()));
        QFile file(path(name));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(bytes), bytes.size());
    }

    QByteArray readFile(const QString &name) const
    {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    TempHome home;
    std::shared_ptr<RecordingLogSink> log = std::make_shared<RecordingLogSink>();
    InMemorySettingsStore settings;
    Preferences preferences{settings};
    std::shared_ptr<FakeLoginItem> loginItem = std::make_shared<FakeLoginItem>();
    LaunchAtLoginToggle launchToggle{loginItem};
    std::shared_ptr<KeychainStore> keychain;
    QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(9, 30), Qt::UTC);

    std::unique_ptr<CorrectionsEditor> correctionsEditor;
    std::unique_ptr<CorrectionsEditor> snippetsEditor;
    std::unique_ptr<HistoryStore> historyStore;
    std::unique_ptr<LearnedVocabularyStore> learnedStore;
    std::unique_ptr<LearnedVocabularyStore> hintsStore;
    std::unique_ptr<CorrectionEventStore> eventStore;
    std::unique_ptr<ReplacementsModel> replacements;
    std::unique_ptr<ShortcutsModel> shortcuts;
    std::unique_ptr<ManualWordsModel> manualWords;
    std::unique_ptr<LearnedWordsModel> learnedWords;
    std::unique_ptr<HistoryModel> history;
    std::unique_ptr<CorrectionEventsModel> correctionEvents;
    std::shared_ptr<AuthSession> auth;
    std::unique_ptr<AppState> state;
};

} // namespace murvane::test
