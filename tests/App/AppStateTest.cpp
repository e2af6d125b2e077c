/*
 * Checks AppState's settings-facing behaviour: the defaults on a fresh start, cleanupEnabled
 * derived from the cleanup level, a dictation language reset when the provider cannot take it, the
 * trigger-key choice mapped onto one stored TriggerKey, state-change signals, launch at login, and
 * the purge of learned words at creation. Tests write through fixture.preferences or straight into
 * fixture.settings and then read the state, so a change made outside AppState must show up without
 * any AppState call. Launch at login goes through the fixture's loginItem, which records its calls
 * and can be set to fail.
 */
#include "App/AppState.h"
#include "App/Lists/CorrectionEventsModel.h"
#include "App/Lists/HistoryModel.h"
#include "App/Lists/LearnedWordsModel.h"
#include "App/Lists/ManualWordsModel.h"
#include "App/Lists/ReplacementsModel.h"
#include "App/Lists/ShortcutsModel.h"
#include "Settings/SettingsKeys.h"
#include "Support/BuildConfig.h"
#include "Transcription/Languages.h"
#include "testlib/AppStateFixture.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QTest>

using namespace murvane;
using namespace murvane::test;

namespace {

// A catalog language Deepgram does not take.
QString languageDeepgramLacks()
{
    // Returns the first catalog language whose code is not among Deepgram's codes, or an empty
    // string when every code is supported.
    for (const DictationLanguage &language : Languages::all()) {
        if (!Languages::deepgramCodes().contains(language.code))
            return language.code;
    }
    return {};
}

} // namespace

class AppStateTest : public QObject {
    Q_OBJECT

private slots:
    void freshStartHoldsTheDefaults()
    {
        AppStateFixture fixture;
        AppState &state = fixture.make();
        const Preferences &settings = state.preferences();
        QCOMPARE(state.state(), DictationState::idle());
        QCOMPARE(state.liveCaption(), QString());
        QCOMPARE(state.isPaused(), false);
        QCOMPARE(settings.triggerMode(), TriggerMode::holdToTalk);
        QCOMPARE(state.triggerKeyOption(), TriggerKeyOption::leftOption);
        // The custom key code already holds 96 even though the chosen option is left Option.
        QCOMPARE(state.customTriggerKeyCode(), 96);
        QCOMPARE(state.resolvedTriggerKey(), TriggerKey::leftOption());
        QCOMPARE(settings.languageMode(), LanguageMode::autoEn);
        QCOMPARE(settings.dictationLanguage(), QStringLiteral("auto"));
        QCOMPARE(settings.cleanupLevel(), CleanupLevel::light);
        QVERIFY(state.cleanupEnabled());
        QVERIFY(settings.instantPipelineEnabled());
        QVERIFY(settings.editLearningEnabled());
        QCOMPARE(settings.transcriptionEngine(), TranscriptionEngine::realtime);
        QCOMPARE(settings.sttProvider(), STTProvider::qorCloud);
        QCOMPARE(settings.inputDeviceUID(), std::nullopt);
        QCOMPARE(settings.cleanerContextNotes(), QString());
        QCOMPARE(settings.cleanerEngine(), CleanupEngine::grok);
        QCOMPARE(settings.officeServerURL(), QString::fromUtf8(BuildConfig::officeServerURL));
        QCOMPARE(settings.qorCloudURL(), QString::fromUtf8(BuildConfig::qorCloudURL));
        QVERIFY(state.replacements().rows().isEmpty() && state.shortcuts().rows().isEmpty());
        QVERIFY(state.history().entries().isEmpty() && state.correctionEvents().events().isEmpty());
        QVERIFY(state.learnedWords().terms().isEmpty() && state.manualWords().terms().isEmpty());
        QVERIFY(state.allVocabulary().isEmpty());
        // Reading writes nothing: no settings, no data files.
        QVERIFY(fixture.settings.snapshot().isEmpty());
        QVERIFY(!QFileInfo::exists(fixture.folder()));
    }

    void cleanupEnabledFollowsTheLevel()
    {
        AppStateFixture fixture;
        AppState &state = fixture.make();
        QSignalSpy changed(&state, &AppState::cleanupEnabledChanged);
        fixture.preferences.setCleanupLevel(CleanupLevel::off);
        // Setting the level to off flips the flag and emits once.
        QVERIFY(!state.cleanupEnabled());
        QCOMPARE(changed.size(), 1);
        fixture.preferences.setCleanupLevel(CleanupLevel::high);
        // high and then medium both keep cleanup on, so only the change to high (from off) emits.
        fixture.preferences.setCleanupLevel(CleanupLevel::medium); // still on: no notice
        QVERIFY(state.cleanupEnabled());
        QCOMPARE(changed.size(), 2);
    }

    void choosingAProviderResetsALanguageItCannotTake_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<STTProvider>("provider");
        QTest::addColumn<QString>("expected");
        const QString lacking = languageDeepgramLacks();
        QTest::newRow("unsupported") << lacking << STTProvider::deepgram << "auto";
        QTest::newRow("supported") << "en" << STTProvider::deepgram << "en";
        QTest::newRow("auto") << "auto" << STTProvider::deepgram << "auto";
        // The reset applies only when switching to Deepgram; a move to groqTurbo keeps the
        // unsupported code.
        QTest::newRow("every code for the others") << lacking << STTProvider::groqTurbo << lacking;
    }

    void choosingAProviderResetsALanguageItCannotTake()
    {
        QFETCH(QString, language);
        QFETCH(STTProvider, provider);
        QFETCH(QString, expected);
        AppStateFixture fixture;
        fixture.make();
        fixture.preferences.setDictationLanguage(language);
        fixture.preferences.setSttProvider(provider);
        QCOMPARE(fixture.preferences.dictationLanguage(), expected);
        // The reset reaches the stored setting as well as the value read through Preferences.
        QCOMPARE(fixture.settings.value(SettingsKeys::dictationLanguage).toString(), expected);
    }

    void aProviderChangedFromOutsideResetsTheLanguageToo()
    {
        AppStateFixture fixture;
        fixture.settings.setValue(SettingsKeys::sttProvider, QStringLiteral("groqTurbo"));
        fixture.settings.setValue(SettingsKeys::dictationLanguage, languageDeepgramLacks());
        fixture.make();
        // A mismatch already in settings is left alone when the state is created.
        QCOMPARE(fixture.preferences.dictationLanguage(), languageDeepgramLacks()); // not checked at creation
        fixture.settings.setValue(SettingsKeys::sttProvider, QStringLiteral("deepgram"));
        // A provider written straight into settings still triggers the language reset.
        QCOMPARE(fixture.preferences.dictationLanguage(), QStringLiteral("auto"));
    }

    void theDictationKeyIsOneStoredKey()
    {
        AppStateFixture fixture;
        fixture.settings.setValue(SettingsKeys::triggerKey, TriggerKey::rightOption().toJson());
        AppState &state = fixture.make();
        QCOMPARE(state.triggerKeyOption(), TriggerKeyOption::rightOption);
        QCOMPARE(state.customTriggerKeyCode(), 96);

        // Custom stores the function key with the code last held; fn keeps the code.
        QSignalSpy optionChanged(&state, &AppState::triggerKeyOptionChanged);
        state.setTriggerKeyOption(TriggerKeyOption::custom);
        // Choosing custom stores a function key built from the code held at that moment, 96 here.
        QCOMPARE(fixture.preferences.triggerKey(), TriggerKey::functionKey(96));
        state.setTriggerKeyOption(TriggerKeyOption::fn);
        QCOMPARE(fixture.preferences.triggerKey(), TriggerKey::fnGlobe());
        // Switching to fn keeps the held code, so a later custom choice can reuse it.
        QCOMPARE(state.customTriggerKeyCode(), 96);
        QCOMPARE(state.resolvedTriggerKey(), TriggerKey::fnGlobe());
        QCOMPARE(optionChanged.size(), 2);

        // A code chosen while another key is in use is kept, not stored.
        QSignalSpy codeChanged(&state, &AppState::customTriggerKeyCodeChanged);
        // While fn is chosen, a new code only changes the held value and emits, and the stored key
        // stays fnGlobe.
        state.setCustomTriggerKeyCode(99);
        QCOMPARE(codeChanged.size(), 1);
        QCOMPARE(fixture.preferences.triggerKey(), TriggerKey::fnGlobe());
        state.setTriggerKeyOption(TriggerKeyOption::custom);
        QCOMPARE(fixture.preferences.triggerKey(), TriggerKey::functionKey(99));
        state.setCustomTriggerKeyCode(101);
        // Once custom is chosen, each new code is written straight into the stored key.
        QCOMPARE(fixture.preferences.triggerKey(), TriggerKey::functionKey(101));
        QCOMPARE(state.resolvedTriggerKey(), TriggerKey::functionKey(101));
        QCOMPARE(codeChanged.size(), 2);

        // The stored key is the one home: a key written from outside is the choice at once.
        fixture.preferences.setTriggerKey(TriggerKey::leftOption());
        QCOMPARE(state.triggerKeyOption(), TriggerKeyOption::leftOption);
        // A key set from outside updates the option at once and leaves the held code at 101.
        QCOMPARE(state.customTriggerKeyCode(), 101);
        fixture.preferences.setTriggerKey(TriggerKey::functionKey(101));

        // A stored function key comes back as the custom choice with its code.
        AppState &restarted = fixture.remake();
        QCOMPARE(restarted.triggerKeyOption(), TriggerKeyOption::custom);
        // On restart the option and code are rebuilt from the stored TriggerKey alone.
        QCOMPARE(restarted.customTriggerKeyCode(), 101);
    }

    void theStateAnnouncesOnlyChanges()
    {
        AppStateFixture fixture;
        AppState &state = fixture.make();
        QSignalSpy changed(&state, &AppState::stateChanged);
        state.setState(DictationState::recording());
        // Setting the same state twice emits only once.
        state.setState(DictationState::recording());
        QCOMPARE(changed.size(), 1);
        // Errors with different messages are different states.
        state.setState(DictationState::error(QStringLiteral("a")));
        state.setState(DictationState::error(QStringLiteral("b")));
        // Two errors with different messages are unequal states, so each one emits.
        QCOMPARE(changed.size(), 3);
        QCOMPARE(state.stateKind(), DictationStateKind::error);
        QCOMPARE(state.errorMessage(), QStringLiteral("b"));
    }

    void launchAtLoginFollowsTheChoiceEvenWhenItFails()
    {
        AppStateFixture fixture;
        AppState &state = fixture.make();
        state.setLaunchAtLogin(true);
        QCOMPARE(fixture.loginItem->calls, QStringList{"register"});
        // The setting records the choice, and the login item is asked to register.
        QCOMPARE(fixture.settings.value(SettingsKeys::launchAtLogin), QVariant(true));

        fixture.loginItem->failure = QStringLiteral("no autostart folder");
        state.setLaunchAtLogin(false);
        // When the login item fails, the setting still takes the new value and the failure goes to
        // the log.
        QCOMPARE(fixture.settings.value(SettingsKeys::launchAtLogin), QVariant(false));
        const auto errors = fixture.log->entriesIn(QStringLiteral("coordinator"));
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.first().level, SystemLogLevel::error);
        // The error lands in the "coordinator" category, with the failure text after a fixed
        // prefix.
        QCOMPARE(errors.first().message, QStringLiteral("Launch-at-login change failed: no autostart folder"));
    }

    void creationPurgesTheLearnedWordsAndRewritesOnlyThen()
    {
        AppStateFixture fixture;
        fixture.writeFile(QStringLiteral("learned-vocabulary.json"), R"(["the", "12345", "Kubernetes"])");
        fixture.writeFile(QStringLiteral("manual-hints.json"), R"(["the", "12345"])");
        AppState &state = fixture.make();
        // Per this test, "the" and "12345" are dropped from the learned words at creation, while
        // the same entries in the manual hints are kept.
        QCOMPARE(state.learnedWords().terms(), QStringList{"Kubernetes"});
        QCOMPARE(state.manualWords().terms(), (QStringList{"the", "12345"})); // the user's own words stay
        // Because something was purged, the learned file is rewritten with only the kept term.
        QCOMPARE(QJsonDocument::fromJson(fixture.readFile(QStringLiteral("learned-vocabulary.json"))).array(),
                 QJsonArray{"Kubernetes"});

        const QByteArray clean = R"([ "Kubernetes",   "GitHub" ])";
        fixture.writeFile(QStringLiteral("learned-vocabulary.json"), clean);
        AppState &again = fixture.remake();
        QCOMPARE(again.learnedWords().terms(), (QStringList{"Kubernetes", "GitHub"}));
        // A file with nothing to purge is left byte for byte, odd spacing included, so creation
        // rewrites only after a purge.
        QCOMPARE(fixture.readFile(QStringLiteral("learned-vocabulary.json")), clean);
    }
};

QTEST_MAIN(AppStateTest)
#include "AppStateTest.moc"
