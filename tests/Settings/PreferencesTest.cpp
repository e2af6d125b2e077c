/*
 * Tests Preferences, a typed view over a settings store. Each getter should read stored values
 * leniently, falling back to its default for anything unusable and logging the unusable values.
 * Setters should write fixed raw forms, and change signals should follow what the getter would
 * read, including after writes made directly on the store. Preferences is reached both through its
 * C++ getters and through Qt meta-object properties, the way QML sees it. Most tests use
 * InMemorySettingsStore; JsonSettingsStore inside a TempHome covers persistence across a reopen
 * and a corrupt file.
 */
#include "Settings/Preferences.h"

#include "Support/BuildConfig.h"
#include "Support/Log.h"
#include "testlib/RecordingLogSink.h"
#include "testlib/TempHome.h"

#include <QFile>
#include <QJsonDocument>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <map>
#include <memory>

using namespace murvane;

namespace {

// Switch readers turn their bool into the same kind of text every other reader returns, so one
// expected-string column covers them all.
QString yesNo(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Every reader rendered as text, so one table covers them all.
const std::map<QString, std::function<QString(const Preferences &)>> &readers()
{
    static const std::map<QString, std::function<QString(const Preferences &)>> table{
        {"triggerMode", [](const Preferences &p) { return rawValue(p.triggerMode()); }},
        {"triggerKey", [](const Preferences &p) { return QString::fromUtf8(p.triggerKey().toJson()); }},
        {"languageMode", [](const Preferences &p) { return rawValue(p.languageMode()); }},
        {"dictationLanguage", [](const Preferences &p) { return p.dictationLanguage(); }},
        {"cleanupLevel", [](const Preferences &p) { return rawValue(p.cleanupLevel()); }},
        {"instantPipelineEnabled", [](const Preferences &p) { return yesNo(p.instantPipelineEnabled()); }},
        {"editLearningEnabled", [](const Preferences &p) { return yesNo(p.editLearningEnabled()); }},
        {"transcriptionEngine", [](const Preferences &p) { return rawValue(p.transcriptionEngine()); }},
        {"sttProvider", [](const Preferences &p) { return rawValue(p.sttProvider()); }},
        {"inputDeviceUID", [](const Preferences &p) { return p.inputDeviceUID().value_or(QStringLiteral("<none>")); }},
        {"cleanerContextNotes", [](const Preferences &p) { return p.cleanerContextNotes(); }},
        {"cleanerEngine", [](const Preferences &p) { return rawValue(p.cleanerEngine()); }},
        {"cleanerModel", [](const Preferences &p) { return p.cleanerModel(); }},
        {"launchAtLogin", [](const Preferences &p) { return yesNo(p.launchAtLogin()); }},
        {"appearance", [](const Preferences &p) { return rawValue(p.appearance()); }},
        {"officeServerURL", [](const Preferences &p) { return p.officeServerURL(); }},
        {"qorCloudURL", [](const Preferences &p) { return p.qorCloudURL(); }},
        {"supabaseURL", [](const Preferences &p) { return p.supabaseURL(); }},
        {"supabasePublishableKey", [](const Preferences &p) { return p.supabasePublishableKey(); }},
        {"lastRunAppVersion", [](const Preferences &p) { return p.lastRunAppVersion().value_or(QStringLiteral("<none>")); }},
    };
    // A function-local static is built once on first use and shared by every data row.
    return table;
}

} // namespace

class PreferencesTest : public QObject {
    Q_OBJECT

private slots:
    // Each row gives a stored key/value map, a reader name and that reader's expected text. The
    // rows with an empty store pin every default; the later rows pin the per-key rules for odd or
    // unusable stored values.
    void readsLeniently_data()
    {
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<QString>("reader");
        QTest::addColumn<QString>("expected");

        // No keys at all, so each reader must produce its default.
        const QVariantMap empty;
        QTest::newRow("empty: hold mode") << empty << "triggerMode" << "hold";
        QTest::newRow("empty: left Option") << empty << "triggerKey" << R"({"leftOption":{}})";
        QTest::newRow("empty: auto-en") << empty << "languageMode" << "auto-en";
        QTest::newRow("empty: language auto") << empty << "dictationLanguage" << "auto";
        QTest::newRow("empty: light") << empty << "cleanupLevel" << "light";
        QTest::newRow("empty: instant on") << empty << "instantPipelineEnabled" << "true";
        QTest::newRow("empty: edit learning on") << empty << "editLearningEnabled" << "true";
        QTest::newRow("empty: realtime") << empty << "transcriptionEngine" << "realtime";
        QTest::newRow("empty: cloud") << empty << "sttProvider" << "qorCloud";
        QTest::newRow("empty: no microphone") << empty << "inputDeviceUID" << "<none>";
        QTest::newRow("empty: no notes") << empty << "cleanerContextNotes" << "";
        QTest::newRow("empty: grok cleaner") << empty << "cleanerEngine" << "grok";
        QTest::newRow("empty: model") << empty << "cleanerModel" << "grok-4.3";
        QTest::newRow("empty: open at login") << empty << "launchAtLogin" << "true";
        QTest::newRow("empty: system appearance") << empty << "appearance" << "system";
        // URL and key defaults are compared with BuildConfig values rather than literals, so these
        // rows hold for whatever the build configures.
        QTest::newRow("empty: office default")
            << empty << "officeServerURL" << QString::fromUtf8(BuildConfig::officeServerURL);
        QTest::newRow("empty: cloud default") << empty << "qorCloudURL" << QString::fromUtf8(BuildConfig::qorCloudURL);
        QTest::newRow("empty: sign-in default") << empty << "supabaseURL" << QString::fromUtf8(BuildConfig::supabaseURL);
        QTest::newRow("empty: publishable key default")
            << empty << "supabasePublishableKey" << QString::fromUtf8(BuildConfig::supabasePublishableKey);
        QTest::newRow("empty: no last run") << empty << "lastRunAppVersion" << "<none>";

        // cleanupLevel precedence: a recognized level string wins outright. An unrecognized one
        // ("Medium" differs by case) or a missing one falls back to the older cleanupEnabled
        // switch. That switch counts only as a real bool or number: false or 0 gives off, true
        // gives light, and absent or text gives the default light.
        QTest::newRow("medium wins over cleanupEnabled")
            << QVariantMap{{"cleanupLevel", "medium"}, {"cleanupEnabled", false}} << "cleanupLevel" << "medium";
        QTest::newRow("unknown level, enabled false -> off")
            << QVariantMap{{"cleanupLevel", "Medium"}, {"cleanupEnabled", false}} << "cleanupLevel" << "off";
        QTest::newRow("unknown level, enabled absent -> light")
            << QVariantMap{{"cleanupLevel", "Medium"}} << "cleanupLevel" << "light";
        QTest::newRow("level absent, enabled true -> light")
            << QVariantMap{{"cleanupEnabled", true}} << "cleanupLevel" << "light";
        QTest::newRow("level absent, enabled 0 -> off")
            << QVariantMap{{"cleanupEnabled", 0.0}} << "cleanupLevel" << "off";
        QTest::newRow("level absent, enabled as text -> light")
            << QVariantMap{{"cleanupEnabled", "false"}} << "cleanupLevel" << "light";
        // Enum strings match case-sensitively: "Toggle", "BATCH" and "GROQ" are unknown and read
        // as their defaults, while the exact lowercase spellings are kept.
        QTest::newRow("Toggle is not toggle") << QVariantMap{{"triggerMode", "Toggle"}} << "triggerMode" << "hold";
        QTest::newRow("toggle") << QVariantMap{{"triggerMode", "toggle"}} << "triggerMode" << "toggle";
        QTest::newRow("BATCH is realtime")
            << QVariantMap{{"transcriptionEngine", "BATCH"}} << "transcriptionEngine" << "realtime";
        QTest::newRow("batch") << QVariantMap{{"transcriptionEngine", "batch"}} << "transcriptionEngine" << "batch";
        QTest::newRow("whisperLocal")
            << QVariantMap{{"sttProvider", "whisperLocal"}} << "sttProvider" << "whisperLocal";
        // Unknown provider and language-mode strings fall back to qorCloud and auto-en rather than
        // failing.
        QTest::newRow("unknown provider") << QVariantMap{{"sttProvider", "openai"}} << "sttProvider" << "qorCloud";
        QTest::newRow("unknown language mode")
            << QVariantMap{{"languageMode", "fr"}} << "languageMode" << "auto-en";
        QTest::newRow("hi-en") << QVariantMap{{"languageMode", "hi-en"}} << "languageMode" << "hi-en";
        QTest::newRow("GROQ is grok") << QVariantMap{{"cleanerEngine", "GROQ"}} << "cleanerEngine" << "grok";
        QTest::newRow("apple") << QVariantMap{{"cleanerEngine", "apple"}} << "cleanerEngine" << "apple";
        // Switches accept a real bool or the numbers 1 and 0. Text such as "false" or a number
        // like 2 is unusable and reads as the default (true for these keys), not as the value it
        // seems to spell.
        QTest::newRow("\"false\" text is still on")
            << QVariantMap{{"instantPipelineEnabled", "false"}} << "instantPipelineEnabled" << "true";
        QTest::newRow("stored false survives")
            << QVariantMap{{"editLearningEnabled", false}} << "editLearningEnabled" << "false";
        QTest::newRow("number 1 is true") << QVariantMap{{"launchAtLogin", 1.0}} << "launchAtLogin" << "true";
        QTest::newRow("number 0 is false") << QVariantMap{{"launchAtLogin", 0.0}} << "launchAtLogin" << "false";
        QTest::newRow("number 2 is the default") << QVariantMap{{"launchAtLogin", 2.0}} << "launchAtLogin" << "true";
        // An empty device id reads as no device, whereas an empty lastRunAppVersion is kept as a
        // version. A number stored there is not text and reads as none.
        QTest::newRow("empty device id is none") << QVariantMap{{"inputDeviceUID", ""}} << "inputDeviceUID" << "<none>";
        // triggerKey must be a byte array holding JSON with exactly one case. Two cases, a QString
        // with valid JSON, or bytes that are not JSON all fall back to left Option; a stored
        // function key keeps its keyCode.
        QTest::newRow("two trigger cases -> left Option")
            << QVariantMap{{"triggerKey", QByteArray(R"({"leftOption":{},"rightOption":{}})")}} << "triggerKey"
            << R"({"leftOption":{}})";
        QTest::newRow("F5 stored") << QVariantMap{{"triggerKey", QByteArray(R"({"functionKey":{"keyCode":96}})")}}
                                   << "triggerKey" << R"({"functionKey":{"keyCode":96}})";
        QTest::newRow("trigger key as text is not data")
            << QVariantMap{{"triggerKey", R"({"rightOption":{}})"}} << "triggerKey" << R"({"leftOption":{}})";
        QTest::newRow("garbage trigger data")
            << QVariantMap{{"triggerKey", QByteArray("\x01\x02")}} << "triggerKey" << R"({"leftOption":{}})";
        // Appearance is stored under "mrv.appearance", not "appearance"; an unknown value such as
        // "sepia" reads as system.
        QTest::newRow("unknown appearance") << QVariantMap{{"mrv.appearance", "sepia"}} << "appearance" << "system";
        QTest::newRow("dark") << QVariantMap{{"mrv.appearance", "dark"}} << "appearance" << "dark";
        QTest::newRow("model as stored") << QVariantMap{{"cleanerModel", "grok-5"}} << "cleanerModel" << "grok-5";
        // Free-text settings come back exactly as stored, with no trimming or URL validation.
        QTest::newRow("sign-in URL as stored, untrimmed")
            << QVariantMap{{"supabaseURL", " http://127.0.0.1:1/ "}} << "supabaseURL" << " http://127.0.0.1:1/ ";
        QTest::newRow("empty last run is a version")
            << QVariantMap{{"lastRunAppVersion", ""}} << "lastRunAppVersion" << "";
        QTest::newRow("last run as a number is none")
            << QVariantMap{{"lastRunAppVersion", 1.0}} << "lastRunAppVersion" << "<none>";
    }

    // Each row's map is copied into a fresh store before Preferences is built, so rows cannot
    // affect one another.
    void readsLeniently()
    {
        QFETCH(QVariantMap, stored);
        QFETCH(QString, reader);
        QFETCH(QString, expected);

        InMemorySettingsStore store;
        for (auto it = stored.cbegin(); it != stored.cend(); ++it)
            store.setValue(it.key(), it.value());
        const Preferences preferences(store);
        // Fails with the reader's name if a row names a reader missing from the table, before at()
        // would throw.
        QVERIFY2(readers().count(reader), qPrintable(reader));
        QCOMPARE(readers().at(reader)(preferences), expected);
    }

    // Logged rows are unusable stored values: text for a switch, a number other than 0/1, text for
    // the trigger key, an unknown provider, a number for a text setting. Usable values, including
    // one equal to the default, must log nothing.
    void unusableStoredValueIsLogged_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("logged");
        QTest::newRow("switch as text") << "instantPipelineEnabled" << QVariant("false") << true;
        QTest::newRow("switch as 2") << "launchAtLogin" << QVariant(2.0) << true;
        QTest::newRow("trigger key as text") << "triggerKey" << QVariant(R"({"rightOption":{}})") << true;
        QTest::newRow("unknown provider") << "sttProvider" << QVariant("openai") << true;
        QTest::newRow("model as a number") << "cleanerModel" << QVariant(5.0) << true;
        QTest::newRow("stored false") << "editLearningEnabled" << QVariant(false) << false;
        QTest::newRow("switch as 1") << "launchAtLogin" << QVariant(1.0) << false;
        QTest::newRow("the default, stored") << "cleanerModel" << QVariant("grok-4.3") << false;
        QTest::newRow("a provider") << "sttProvider" << QVariant("deepgram") << false;
    }
    // The recording sink is installed just before Preferences is constructed and removed right
    // after. Only construction can log here, so unusable values must be reported when Preferences
    // is built, not on a later read.
    void unusableStoredValueIsLogged()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(bool, logged);
        const auto log = std::make_shared<test::RecordingLogSink>();
        Log::setSystemSink(log);
        InMemorySettingsStore store;
        store.setValue(key, value);
        const Preferences preferences(store);
        // The sink is cleared so later tests do not log into this recorder.
        Log::setSystemSink(nullptr);
        const auto lines = log->entries();
        QCOMPARE(lines.size(), logged ? 1 : 0);
        if (logged) {
            // The message names the key in quotes but must not echo the stored value. The
            // size-below-2 clause exempts one-character renderings such as "2" or "5", which could
            // appear in the message by coincidence.
            QVERIFY(lines.first().message.contains('"' + key + '"'));
            QVERIFY(!lines.first().message.contains(value.toString()) || value.toString().size() < 2);
        }
    }

    // Pins the raw form each setter puts in the store, since lenient reading accepts only those
    // forms back.
    void writesTheStoredForms()
    {
        InMemorySettingsStore store;
        Preferences preferences(store);

        preferences.setTriggerKey(TriggerKey::leftOption());
        const QVariant key = store.value(SettingsKeys::triggerKey);
        // 17 bytes is exactly {"leftOption":{}}: compact JSON with no whitespace, stored as
        // QByteArray and not as a string.
        QCOMPARE(key.typeId(), QMetaType::QByteArray); // data, not a string
        QCOMPARE(key.toByteArray(), QByteArray(R"({"leftOption":{}})"));
        QCOMPARE(key.toByteArray().size(), 17);

        // languageMode sameLanguage is stored as "same", and the provider as its enumerator name.
        // The older cleanupEnabled key is left untouched, so a stale value there cannot override a
        // level that was written.
        preferences.setCleanupLevel(CleanupLevel::high);
        preferences.setLanguageMode(LanguageMode::sameLanguage);
        preferences.setSttProvider(STTProvider::groqLargeV3);
        QCOMPARE(store.value(SettingsKeys::cleanupLevel).toString(), QStringLiteral("high"));
        QVERIFY(!store.contains(SettingsKeys::cleanupEnabled)); // the older key is never written
        QCOMPARE(store.value(SettingsKeys::languageMode).toString(), QStringLiteral("same"));
        QCOMPARE(store.value(SettingsKeys::sttProvider).toString(), QStringLiteral("groqLargeV3"));

        preferences.setInputDeviceUID(QStringLiteral("alsa_input.usb-mic"));
        QCOMPARE(preferences.inputDeviceUID(), std::optional<QString>(QStringLiteral("alsa_input.usb-mic")));
        // An empty id removes the key, so the getter reads none and not an empty string.
        preferences.setInputDeviceUID(QString());
        QVERIFY(!store.contains(SettingsKeys::inputDeviceUID)); // removed, not stored as ""

        preferences.setInstantPipelineEnabled(false);
        // Switches are written as real bools, the only type besides the numbers 0/1 that reading
        // accepts without logging.
        QCOMPARE(store.value(SettingsKeys::instantPipelineEnabled).typeId(), QMetaType::Bool);
        preferences.setLastRunAppVersion(QStringLiteral("0.1.0 (1)"));
        QCOMPARE(store.value(SettingsKeys::lastRunAppVersion).toString(), QStringLiteral("0.1.0 (1)"));
        // nullopt removes the key rather than storing an empty version string.
        preferences.setLastRunAppVersion(std::nullopt);
        QVERIFY(!store.contains(SettingsKeys::lastRunAppVersion));
    }

    // Notify signals fire only when the getter's result changes. An equal write, a write to
    // another key, or a store change that still reads the same value emits nothing, while direct
    // store writes that change the reading do emit.
    void changeSignalFollowsWhatTheGetterReads()
    {
        InMemorySettingsStore store;
        Preferences preferences(store);
        QSignalSpy level(&preferences, &Preferences::cleanupLevelChanged);
        QSignalSpy language(&preferences, &Preferences::languageModeChanged);
        QSignalSpy login(&preferences, &Preferences::launchAtLoginChanged);

        preferences.setCleanupLevel(CleanupLevel::medium);
        preferences.setCleanupLevel(CleanupLevel::medium); // equal write
        preferences.setLanguageMode(LanguageMode::hi); // another key
        QCOMPARE(level.count(), 1);
        QCOMPARE(language.count(), 1);

        // Writes that bypass Preferences are seen too.
        store.setValue(SettingsKeys::cleanupLevel, QStringLiteral("high"));
        QCOMPARE(level.count(), 2);
        // cleanupEnabled is ignored here because "high" is still a valid level.
        store.setValue(SettingsKeys::cleanupEnabled, false); // a valid level still decides
        QCOMPARE(level.count(), 2);
        // With no level stored, cleanupEnabled false decides: off, which differs from high, so a
        // third signal fires.
        store.remove(SettingsKeys::cleanupLevel); // now the older switch decides: off
        QCOMPARE(level.count(), 3);
        QCOMPARE(preferences.cleanupLevel(), CleanupLevel::off);
        // "Off" is not a recognized level (case differs), so cleanupEnabled false still decides
        // and the reading stays off: no signal.
        store.setValue(SettingsKeys::cleanupLevel, QStringLiteral("Off")); // stored differently, reads the same
        QCOMPARE(level.count(), 3);

        // 1.0 reads as true, equal to the default true already read, so the launch-at-login signal
        // stays silent.
        store.setValue(SettingsKeys::launchAtLogin, 1.0); // reads as the default, true
        QCOMPARE(login.count(), 0);
        preferences.setLaunchAtLogin(false);
        QCOMPARE(login.count(), 1);
        // Writes to other keys never raise the language signal.
        QCOMPARE(language.count(), 1);
    }

    // The store's own valueChanged fires only on a real change. Four signals are expected: grok-5
    // set, true set, 1.0 replacing true, and the removal. The repeated grok-5 and removing the
    // already-absent dictationLanguage are silent.
    void storeAnnouncesOnlyRealChanges()
    {
        InMemorySettingsStore store;
        QSignalSpy changed(&store, &SettingsStore::valueChanged);
        store.setValue(SettingsKeys::cleanerModel, QStringLiteral("grok-5"));
        store.setValue(SettingsKeys::cleanerModel, QStringLiteral("grok-5"));
        store.remove(SettingsKeys::dictationLanguage); // absent already
        store.setValue(SettingsKeys::launchAtLogin, true);
        store.setValue(SettingsKeys::launchAtLogin, 1.0); // another type is another value
        store.remove(SettingsKeys::launchAtLogin);
        QCOMPARE(changed.count(), 4);
        QCOMPARE(changed.at(0).at(0).toString(), SettingsKeys::cleanerModel);
        QCOMPARE(changed.at(3).at(0).toString(), SettingsKeys::launchAtLogin);
    }

    // Meta-object properties return exactly what the getters return, fallbacks included: with only
    // cleanupEnabled false stored, both read cleanupLevel as off.
    void propertiesReadAndWriteThroughTheGetters()
    {
        InMemorySettingsStore store;
        store.setValue(SettingsKeys::cleanupEnabled, false);
        store.setValue(SettingsKeys::inputDeviceUID, QStringLiteral("usb-mic"));
        store.setValue(SettingsKeys::triggerKey, TriggerKey::functionKey(96).toJson());
        Preferences preferences(store);
        const QMetaObject *meta = preferences.metaObject();
        const auto read = [&](const char *name) { return meta->property(meta->indexOfProperty(name)).read(&preferences); };

        QCOMPARE(read("cleanupLevel").value<CleanupLevel>(), preferences.cleanupLevel());
        QCOMPARE(read("inputDeviceUID").value<std::optional<QString>>(), preferences.inputDeviceUID());
        QCOMPARE(read("triggerKey").value<TriggerKey>(), preferences.triggerKey());
        QCOMPARE(read("officeServerURL").toString(), preferences.officeServerURL());

        // Starts past QObject's own properties so only Preferences' declared ones are checked.
        // Each must be writable and have a notify signal, or QML bindings could neither assign it
        // nor update on change.
        for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            QVERIFY2(property.isWritable() && property.hasNotifySignal(), property.name());
        }
        // setProperty returns true only for a declared, successful write, and the value goes
        // through to the store.
        QVERIFY(preferences.setProperty("dictationLanguage", QStringLiteral("hi")));
        QCOMPARE(store.value(SettingsKeys::dictationLanguage).toString(), QStringLiteral("hi"));
    }

    // Enum-typed properties must carry a valid enumerator, so a stored string surfaces to QML as a
    // named enum value.
    void enumPropertiesAreVisibleAsEnums()
    {
        InMemorySettingsStore store;
        store.setValue(SettingsKeys::appearance, QStringLiteral("dark"));
        Preferences preferences(store);
        const QMetaObject *meta = preferences.metaObject();

        // A missing enum registration would leave QML an opaque value.
        for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            // Only properties whose metatype is an enumeration are checked; string, bool and
            // optional properties are skipped.
            if (property.metaType().flags() & QMetaType::IsEnumeration)
                QVERIFY2(property.isEnumType() && property.enumerator().isValid(), property.name());
        }

        const QMetaProperty appearance = meta->property(meta->indexOfProperty("appearance"));
        // The read returns the enum as an int-convertible value, and valueToKey maps it back to
        // the key "dark".
        QCOMPARE(appearance.enumerator().valueToKey(appearance.read(&preferences).toInt()), "dark");
        // QML writes an enum property as a number; the store still gets the raw string.
        QVERIFY(appearance.write(&preferences, int(AppAppearance::light)));
        // The integer written via the meta property is stored as the raw string "light", the same
        // form a setter writes.
        QCOMPARE(store.value(SettingsKeys::appearance).toString(), QStringLiteral("light"));
    }

    // Values written through one JsonSettingsStore must read back through a new one on the same
    // path once the first is gone. A bool stays a bool, trigger-key bytes stay bytes through JSON,
    // and non-ASCII text survives.
    void settingsFileKeepsTypesAcrossRuns()
    {
        test::TempHome home;
        const QString path = home.configHome() + QStringLiteral("/Murvane/settings.json");
        {
            JsonSettingsStore store(path);
            Preferences preferences(store);
            preferences.setLaunchAtLogin(false);
            preferences.setTriggerKey(TriggerKey::functionKey(96));
            store.setValue(SettingsKeys::instantPipelineEnabled, QStringLiteral("false"));
            store.setValue(SettingsKeys::cleanerContextNotes, QStringLiteral("Names: Zoë, Łukasz"));
        }
        QVERIFY(QFile::exists(path));
        JsonSettingsStore reopened(path);
        const Preferences preferences(reopened);
        QCOMPARE(preferences.launchAtLogin(), false);
        QCOMPARE(preferences.triggerKey(), TriggerKey::functionKey(96));
        // Text "false" comes back as text, so lenient reading again gives the default true rather
        // than false.
        QCOMPARE(preferences.instantPipelineEnabled(), true); // still text, still lenient
        QCOMPARE(preferences.cleanerContextNotes(), QStringLiteral("Names: Zoë, Łukasz"));
    }

    // The settings the screens and the take change: every assignment writes through, even an
    // equal one; only a change is announced.
    void everyAssignmentWritesThroughAndOnlyAChangeNotifies_data()
    {
        // Each row gives the property name, its store key, the value to write through the meta
        // property, and the raw form expected in the store.
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("stored");
        // Helper so each row's name is both the test row tag and the property name to look up.
        const auto row = [](const char *name, const QString &key, const QVariant &value, const QVariant &stored) {
            QTest::newRow(name) << QByteArray(name) << key << value << stored;
        };
        row("triggerMode", "triggerMode", QVariant::fromValue(TriggerMode::tapToggle), "toggle");
        row("triggerKey", "triggerKey", QVariant::fromValue(TriggerKey::rightOption()), TriggerKey::rightOption().toJson());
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

    // Four steps per property. Writing the row's value changes it from the default (1 signal).
    // Removing the key makes the getter read the default again (2). Writing the value again counts
    // as a change back (3). Writing it once more stores the same value and stays silent (still 3).
    void everyAssignmentWritesThroughAndOnlyAChangeNotifies()
    {
        QFETCH(QByteArray, name);
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(QVariant, stored);
        InMemorySettingsStore store;
        Preferences preferences(store);
        const QMetaProperty setting
            = preferences.metaObject()->property(preferences.metaObject()->indexOfProperty(name));
        // The spy uses the property's own notify signal, so each row watches its own setting.
        QSignalSpy changed(&preferences, setting.notifySignal());

        QVERIFY(setting.write(&preferences, value));
        // The value read back equals the written QVariant, including types such as
        // optional<QString> and TriggerKey.
        QCOMPARE(setting.read(&preferences), value);
        QCOMPARE(store.value(key), stored);
        QCOMPARE(changed.size(), 1);

        // The same value again: written, announced as the change back and forth it is.
        store.remove(key);
        QCOMPARE(changed.size(), 2); // the key's removal reads as the default
        QVERIFY(setting.write(&preferences, value));
        QCOMPARE(store.value(key), stored);
        QCOMPARE(changed.size(), 3);
        QVERIFY(setting.write(&preferences, value));
        QCOMPARE(changed.size(), 3);
    }

    // A settings file that fails to parse is treated as empty instead of crashing. By the time
    // flush succeeds, its original bytes are preserved at path + ".corrupt" and the path holds
    // fresh valid JSON with the new value.
    void corruptSettingsFileIsKeptAside()
    {
        test::TempHome home;
        const QString path = home.path() + QStringLiteral("/settings.json");
        // Truncated JSON that cannot parse.
        const QByteArray garbage("{\"launchAtLogin\": fal");
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(garbage);
        }
        JsonSettingsStore store(path);
        QVERIFY(!store.contains(SettingsKeys::launchAtLogin)); // reads as empty, no crash
        store.setValue(SettingsKeys::sttProvider, QStringLiteral("deepgram"));
        // flush must report success so the aside copy and the rewrite can be checked on disk.
        QVERIFY(store.flush());

        QFile aside(path + QStringLiteral(".corrupt"));
        QVERIFY(aside.open(QIODevice::ReadOnly));
        QCOMPARE(aside.readAll(), garbage);
        QFile rewritten(path);
        QVERIFY(rewritten.open(QIODevice::ReadOnly));
        // The rewritten file parses, and the value set after loading is present.
        QCOMPARE(QJsonDocument::fromJson(rewritten.readAll()).object().value("sttProvider").toString(),
                 QStringLiteral("deepgram"));
    }
};

QTEST_GUILESS_MAIN(PreferencesTest)
#include "PreferencesTest.moc"
