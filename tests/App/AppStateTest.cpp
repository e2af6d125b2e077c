#include "App/AppState.h"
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

QMetaProperty metaProperty(const AppState &state, const char *name)
{
    return state.metaObject()->property(state.metaObject()->indexOfProperty(name));
}

// A catalog language Deepgram does not take.
QString languageDeepgramLacks()
{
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
        QCOMPARE(state.state(), DictationState::idle());
        QCOMPARE(state.liveCaption(), QString());
        QCOMPARE(state.isPaused(), false);
        QCOMPARE(state.triggerMode(), TriggerMode::holdToTalk);
        QCOMPARE(state.triggerKeyOption(), TriggerKeyOption::leftOption);
        QCOMPARE(state.customTriggerKeyCode(), 96);
        QCOMPARE(state.resolvedTriggerKey(), TriggerKey::leftOption());
        QCOMPARE(state.languageMode(), LanguageMode::autoEn);
        QCOMPARE(state.dictationLanguage(), QStringLiteral("auto"));
        QCOMPARE(state.cleanupLevel(), CleanupLevel::light);
        QVERIFY(state.cleanupEnabled());
        QVERIFY(state.instantPipelineEnabled());
        QVERIFY(state.editLearningEnabled());
        QCOMPARE(state.transcriptionEngine(), TranscriptionEngine::realtime);
        QCOMPARE(state.sttProvider(), STTProvider::qorCloud);
        QCOMPARE(state.inputDeviceUID(), std::nullopt);
        QCOMPARE(state.cleanerContextNotes(), QString());
        QCOMPARE(state.cleanerEngine(), CleanupEngine::grok);
        QCOMPARE(state.officeServerURL(), QString::fromUtf8(BuildConfig::officeServerURL));
        QCOMPARE(state.qorCloudURL(), QString::fromUtf8(BuildConfig::qorCloudURL));
        QVERIFY(state.correctionRows().isEmpty() && state.snippetRows().isEmpty());
        QVERIFY(state.historyEntries().isEmpty() && state.correctionEvents().isEmpty());
        QVERIFY(state.learnedVocabulary().isEmpty() && state.manualHints().isEmpty());
        QVERIFY(state.allVocabulary().isEmpty());
        // Reading writes nothing: no settings, no data files.
        QVERIFY(fixture.settings.snapshot().isEmpty());
        QVERIFY(!QFileInfo::exists(fixture.folder()));
    }

    void settingsAreReadAtCreationAndNeverAgain_data() { settingsTable(); }
    void everyAssignmentWritesThroughAndOnlyAChangeNotifies_data() { settingsTable(); }

    void settingsAreReadAtCreationAndNeverAgain()
    {
        QFETCH(QByteArray, name);
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(QVariant, stored);
        AppStateFixture fixture;
        fixture.settings.setValue(key, stored);
        AppState &state = fixture.make();
        QCOMPARE(metaProperty(state, name).read(&state), value);

        fixture.settings.remove(key);
        QCOMPARE(metaProperty(state, name).read(&state), value);
    }

    void everyAssignmentWritesThroughAndOnlyAChangeNotifies()
    {
        QFETCH(QByteArray, name);
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(QVariant, stored);
        AppStateFixture fixture;
        AppState &state = fixture.make();
        const QMetaProperty setting = metaProperty(state, name);
        QVERIFY(setting.isWritable() && setting.hasNotifySignal());
        QSignalSpy changed(&state, setting.notifySignal());

        QVERIFY(setting.write(&state, value));
        QCOMPARE(setting.read(&state), value);
        QCOMPARE(fixture.settings.value(key), stored);
        QCOMPARE(changed.size(), 1);

        // The same value again: no notice, but written all the same.
        fixture.settings.remove(key);
        QVERIFY(setting.write(&state, value));
        QCOMPARE(fixture.settings.value(key), stored);
        QCOMPARE(changed.size(), 1);
    }

    void noPinnedMicrophoneRemovesTheKey()
    {
        AppStateFixture fixture;
        fixture.settings.setValue(SettingsKeys::inputDeviceUID, QStringLiteral("usb-mic"));
        AppState &state = fixture.make();
        state.setInputDeviceUID(std::nullopt);
        QVERIFY(!fixture.settings.contains(SettingsKeys::inputDeviceUID));

        // An empty id is no pinned device, in memory as in the store.
        state.setInputDeviceUID(QStringLiteral("usb-mic"));
        state.setInputDeviceUID(QString());
        QVERIFY(!fixture.settings.contains(SettingsKeys::inputDeviceUID));
        QCOMPARE(state.inputDeviceUID(), std::nullopt);
    }

    void cleanupEnabledFollowsTheLevel()
    {
        AppStateFixture fixture;
        AppState &state = fixture.make();
        QSignalSpy changed(&state, &AppState::cleanupLevelChanged);
        state.setCleanupLevel(CleanupLevel::off);
        QVERIFY(!state.cleanupEnabled());
        QCOMPARE(metaProperty(state, "cleanupEnabled").notifySignal(), QMetaMethod::fromSignal(&AppState::cleanupLevelChanged));
        QCOMPARE(changed.size(), 1);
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
        QTest::newRow("every code for the others") << lacking << STTProvider::groqTurbo << lacking;
    }

    void choosingAProviderResetsALanguageItCannotTake()
    {
        QFETCH(QString, language);
        QFETCH(STTProvider, provider);
        QFETCH(QString, expected);
        AppStateFixture fixture;
        AppState &state = fixture.make();
        state.setDictationLanguage(language);
        state.setSttProvider(provider);
        QCOMPARE(state.dictationLanguage(), expected);
        QCOMPARE(fixture.settings.value(SettingsKeys::dictationLanguage).toString(), expected);
    }

    void theLanguageCheckRunsAlsoWhenTheProviderStaysTheSame()
    {
        AppStateFixture fixture;
        fixture.settings.setValue(SettingsKeys::sttProvider, QStringLiteral("deepgram"));
        fixture.settings.setValue(SettingsKeys::dictationLanguage, languageDeepgramLacks());
        AppState &state = fixture.make();
        QCOMPARE(state.dictationLanguage(), languageDeepgramLacks()); // not checked at creation
        QSignalSpy providerChanged(&state, &AppState::sttProviderChanged);
        state.setSttProvider(STTProvider::deepgram);
        QCOMPARE(providerChanged.size(), 0);
        QCOMPARE(state.dictationLanguage(), QStringLiteral("auto"));
    }

    void theDictationKeyIsOneStoredKey()
    {
        AppStateFixture fixture;
        fixture.settings.setValue(SettingsKeys::triggerKey, TriggerKey::rightOption().toJson());
        AppState &state = fixture.make();
        QCOMPARE(state.triggerKeyOption(), TriggerKeyOption::rightOption);
        QCOMPARE(state.customTriggerKeyCode(), 96);

        // Custom stores the function key with the code last held; fn keeps the code.
        state.setTriggerKeyOption(TriggerKeyOption::custom);
        QCOMPARE(fixture.preferences.triggerKey(), TriggerKey::functionKey(96));
        state.setTriggerKeyOption(TriggerKeyOption::fn);
        QCOMPARE(fixture.preferences.triggerKey(), TriggerKey::fnGlobe());
        QCOMPARE(state.customTriggerKeyCode(), 96);
        QCOMPARE(state.resolvedTriggerKey(), TriggerKey::fnGlobe());

        // A code chosen while another key is in use is kept, not stored.
        QSignalSpy codeChanged(&state, &AppState::customTriggerKeyCodeChanged);
        state.setCustomTriggerKeyCode(99);
        QCOMPARE(codeChanged.size(), 1);
        QCOMPARE(fixture.preferences.triggerKey(), TriggerKey::fnGlobe());
        state.setTriggerKeyOption(TriggerKeyOption::custom);
        QCOMPARE(fixture.preferences.triggerKey(), TriggerKey::functionKey(99));
        state.setCustomTriggerKeyCode(101);
        QCOMPARE(fixture.preferences.triggerKey(), TriggerKey::functionKey(101));
        QCOMPARE(state.resolvedTriggerKey(), TriggerKey::functionKey(101));

        // A stored function key comes back as the custom choice with its code.
        AppState &restarted = fixture.remake();
        QCOMPARE(restarted.triggerKeyOption(), TriggerKeyOption::custom);
        QCOMPARE(restarted.customTriggerKeyCode(), 101);
    }

    void aTakeMovesThroughItsStates()
    {
        AppStateFixture fixture;
        AppState &state = fixture.make();
        QSignalSpy changed(&state, &AppState::stateChanged);
        state.setLiveCaption(QStringLiteral("old caption"));

        state.startRecording();
        QCOMPARE(state.state(), DictationState::recording());
        QCOMPARE(state.liveCaption(), QString());
        state.setState(DictationState::processing());
        state.startRecording(); // refused while processing
        QCOMPARE(state.state(), DictationState::processing());
        state.finish(FinishOutcome::success());
        QCOMPARE(state.state(), DictationState::success());
        state.finish(FinishOutcome::noSpeech()); // a repeated outcome is ignored
        QCOMPARE(state.state(), DictationState::success());
        state.setState(DictationState::idle());
        state.finish(FinishOutcome::success()); // a result after a cancel
        QCOMPARE(state.state(), DictationState::idle());
        QCOMPARE(changed.size(), 4);
    }

    void aFailedTakeShowsItsMessage()
    {
        AppStateFixture fixture;
        AppState &state = fixture.make();
        OverlayModel &overlay = state.overlay().model();
        QStringList seen;
        connect(&overlay, &OverlayModel::stateChanged, this, [&] { seen << QStringLiteral("state"); });
        connect(&overlay, &OverlayModel::captionChanged, this, [&] { seen << QStringLiteral("caption"); });
        state.startRecording();
        state.setState(DictationState::processing());
        QTRY_COMPARE(overlay.state(), OverlayState::processing);
        seen.clear();

        state.finish(FinishOutcome::error(QStringLiteral("No internet connection.")));
        QCOMPARE(state.state(), DictationState::error(QStringLiteral("No internet connection.")));
        QCOMPARE(state.stateKind(), DictationStateKind::error);
        QCOMPARE(state.errorMessage(), QStringLiteral("No internet connection."));
        QCOMPARE(state.liveCaption(), QStringLiteral("No internet connection."));
        QTRY_COMPARE(overlay.caption(), QStringLiteral("No internet connection."));
        QCOMPARE(overlay.state(), OverlayState::error);
        QCOMPARE(seen, (QStringList{"state", "caption"}));
    }

    void everyStateAssignmentReachesTheOverlayLater()
    {
        AppStateFixture fixture;
        AppState &state = fixture.make();
        QSignalSpy changed(&state, &AppState::stateChanged);
        state.setState(DictationState::recording());
        state.setState(DictationState::recording());
        QCOMPARE(changed.size(), 1);
        // Posted, not called: nothing has reached the overlay yet.
        QCOMPARE(fixture.overlaySurfaces.built, 0);
        QTRY_VERIFY(fixture.overlaySurfaces.surface);
        QTRY_COMPARE(fixture.overlaySurfaces.surface->calls, (QStringList{"front", "front"}));

        // Errors with different messages are different states; the overlay shows both.
        state.setState(DictationState::error(QStringLiteral("a")));
        state.setState(DictationState::error(QStringLiteral("b")));
        QCOMPARE(changed.size(), 3);
        QTRY_COMPARE(fixture.overlaySurfaces.surface->calls.size(), 4);
    }

    void theWaveformRestsOutsideRecording()
    {
        AppStateFixture fixture;
        AppState &state = fixture.make();
        OverlayModel &overlay = state.overlay().model();
        state.startRecording();
        state.ingestRMS(1.0f);
        state.ingestRMS(1.0f);
        QTRY_VERIFY(std::abs(overlay.level() - 0.5775) < 1e-4); // 0.35, then 0.35 of the rest

        // Leaving recording resets the meter: the next reading starts from 0 again.
        state.setState(DictationState::processing());
        state.setState(DictationState::recording());
        state.ingestRMS(1.0f);
        QTRY_VERIFY(std::abs(overlay.level() - 0.35) < 1e-4);
    }

    void captionsGoToTheOverlayOnly()
    {
        AppStateFixture fixture;
        AppState &state = fixture.make();
        state.ingestCaption(QStringLiteral("hello wor"));
        QTRY_COMPARE(state.overlay().model().caption(), QStringLiteral("hello wor"));
        QCOMPARE(state.liveCaption(), QString());
    }

    void launchAtLoginFollowsTheChoiceEvenWhenItFails()
    {
        AppStateFixture fixture;
        AppState &state = fixture.make();
        state.setLaunchAtLogin(true);
        QCOMPARE(fixture.loginItem->calls, QStringList{"register"});
        QCOMPARE(fixture.settings.value(SettingsKeys::launchAtLogin), QVariant(true));

        fixture.loginItem->failure = QStringLiteral("no autostart folder");
        state.setLaunchAtLogin(false);
        QCOMPARE(fixture.settings.value(SettingsKeys::launchAtLogin), QVariant(false));
        const auto errors = fixture.log->entriesIn(QStringLiteral("coordinator"));
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.first().level, SystemLogLevel::error);
        QCOMPARE(errors.first().message, QStringLiteral("Launch-at-login change failed: no autostart folder"));
    }

    void creationPurgesTheLearnedWordsAndRewritesOnlyThen()
    {
        AppStateFixture fixture;
        fixture.writeFile(QStringLiteral("learned-vocabulary.json"), R"(["the", "12345", "Kubernetes"])");
        fixture.writeFile(QStringLiteral("manual-hints.json"), R"(["the", "12345"])");
        AppState &state = fixture.make();
        QCOMPARE(state.learnedVocabulary(), QStringList{"Kubernetes"});
        QCOMPARE(state.manualHints(), (QStringList{"the", "12345"})); // the user's own words stay
        QCOMPARE(QJsonDocument::fromJson(fixture.readFile(QStringLiteral("learned-vocabulary.json"))).array(),
                 QJsonArray{"Kubernetes"});

        const QByteArray clean = R"([ "Kubernetes",   "GitHub" ])";
        fixture.writeFile(QStringLiteral("learned-vocabulary.json"), clean);
        AppState &again = fixture.remake();
        QCOMPARE(again.learnedVocabulary(), (QStringList{"Kubernetes", "GitHub"}));
        QCOMPARE(fixture.readFile(QStringLiteral("learned-vocabulary.json")), clean);
    }

private:
    // One row per setting the state holds: its property, its key, a value other than the default
    // and that value as stored.
    static void settingsTable()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("stored");
        const auto row = [](const char *name, const QString &key, const QVariant &value, const QVariant &stored) {
            QTest::newRow(name) << QByteArray(name) << key << value << stored;
        };
        row("triggerMode", "triggerMode", QVariant::fromValue(TriggerMode::tapToggle), "toggle");
        row("triggerKeyOption", "triggerKey", QVariant::fromValue(TriggerKeyOption::rightOption),
            TriggerKey::rightOption().toJson());
        row("languageMode", "languageMode", QVariant::fromValue(LanguageMode::hiEn), "hi-en");
        row("dictationLanguage", "dictationLanguage", "fr", "fr");
        row("cleanupLevel", "cleanupLevel", QVariant::fromValue(CleanupLevel::high), "high");
        row("instantPipelineEnabled", "instantPipelineEnabled", false, false);
        row("editLearningEnabled", "editLearningEnabled", false, false);
        row("transcriptionEngine", "transcriptionEngine", QVariant::fromValue(TranscriptionEngine::batch), "batch");
        row("sttProvider", "sttProvider", QVariant::fromValue(STTProvider::deepgram), "deepgram");
        row("inputDeviceUID", "inputDeviceUID", QVariant::fromValue(std::optional<QString>("usb-mic")), "usb-mic");
        row("officeServerURL", "officeServerURL", "http://127.0.0.1:8723", "http://127.0.0.1:8723");
        row("qorCloudURL", "qorCloudURL", "https://127.0.0.1:9", "https://127.0.0.1:9");
        row("cleanerContextNotes", "cleanerContextNotes", "Names: Ana, Raj.", "Names: Ana, Raj.");
        row("cleanerEngine", "cleanerEngine", QVariant::fromValue(CleanupEngine::groq), "groq");
    }
};

QTEST_MAIN(AppStateTest)
#include "AppStateTest.moc"
