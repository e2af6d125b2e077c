#include "MainWindow/SettingsPageModel.h"
#include "Settings/SettingsStore.h"
#include "testlib/AppStateFixture.h"
#include "testlib/FakeAudioDeviceListing.h"

#include <QSignalSpy>
#include <QTest>

using namespace murvane;

namespace {

class RecordingRevealer final : public FileRevealing {
public:
    void reveal(const QString &filePath) override { revealed << filePath; }
    QStringList revealed;
};

} // namespace

class SettingsPageModelTest : public QObject {
    Q_OBJECT

    struct Rig {
        test::AppStateFixture app;
        AppState &state = app.make();
        std::shared_ptr<test::FakeAudioDeviceListing> devices = std::make_shared<test::FakeAudioDeviceListing>();
        std::shared_ptr<RecordingRevealer> revealer = std::make_shared<RecordingRevealer>();
        SettingsServices services{devices, revealer, app.home.stateHome() + QStringLiteral("/Murvane/Murvane.log")};
        SettingsPageModel model;

        Rig()
        {
            model.setAppState(&state);
            model.setServices(&services);
        }
    };

private slots:
    // The list is read when the page appears and follows plugging in and out while it shows; a
    // pinned microphone that is unplugged stays listed as not connected.
    void microphonesFollowTheDevicesWhileShown()
    {
        Rig rig;
        rig.devices->deviceList = {test::FakeAudioDeviceListing::microphone(1, "usb-1", "USB mic")};
        rig.app.preferences.setInputDeviceUID(QStringLiteral("usb-1"));
        QVERIFY(rig.model.inputDevices().isEmpty());

        rig.model.start();
        QCOMPARE(rig.model.microphoneLabel(), QStringLiteral("USB mic"));
        QCOMPARE(rig.devices->listenerCount(), 1);

        QSignalSpy changes(&rig.model, &SettingsPageModel::microphoneChanged);
        rig.devices->deviceList.clear();
        rig.devices->announceChange();
        QCOMPARE(changes.size(), 1);
        QCOMPARE(rig.model.microphoneLabel(), QStringLiteral("usb-1 — not connected"));

        rig.devices->deviceList = {test::FakeAudioDeviceListing::microphone(4, "usb-1", "USB mic")};
        rig.devices->announceChange();
        QCOMPARE(rig.model.microphoneLabel(), QStringLiteral("USB mic"));

        // Leaving and re-opening the page: one listener at a time, none after it goes.
        rig.model.stop();
        QCOMPARE(rig.devices->listenerCount(), 0);
        rig.model.start();
        rig.model.start();
        QCOMPARE(rig.devices->listenerCount(), 1);
        rig.model.stop();

        rig.model.chooseMicrophone(QString());
        QCOMPARE(rig.app.preferences.inputDeviceUID(), std::nullopt);
        QCOMPARE(rig.model.microphoneLabel(), QStringLiteral("System Default"));
    }

    // Out of sight (minimized, covered) the devices are not followed (their listing polls); seen
    // again, the list is read afresh, so a microphone plugged in meanwhile shows.
    void microphonesAreFollowedOnlyWhileSeen()
    {
        Rig rig;
        rig.model.setActive(false);
        rig.model.componentComplete();
        QCOMPARE(rig.devices->listenerCount(), 0);
        rig.model.setActive(true);
        QCOMPARE(rig.devices->listenerCount(), 1);
        rig.model.setActive(false);
        QCOMPARE(rig.devices->listenerCount(), 0);
        rig.devices->deviceList = {test::FakeAudioDeviceListing::microphone(2, "usb-2", "Desk mic")};
        rig.model.setActive(true);
        QCOMPARE(rig.model.inputDevices().size(), 1);
        QCOMPARE(rig.devices->listenerCount(), 1);
    }

    // Each choice lands in the settings (and the state the key monitor follows), and the row's
    // texts follow at once.
    void choicesAreStored()
    {
        Rig rig;
        QSignalSpy key(&rig.state, &AppState::triggerKeyOptionChanged);
        rig.model.chooseKey(QStringLiteral("fn"));
        QCOMPARE(rig.state.triggerKeyOption(), TriggerKeyOption::fn);
        QCOMPARE(rig.model.keyCap(), QStringLiteral("Fn"));
        QCOMPARE(key.size(), 1);
        rig.model.chooseKey(QStringLiteral("custom")); // never offered
        rig.model.chooseKey(QStringLiteral("bogus"));
        QCOMPARE(rig.state.triggerKeyOption(), TriggerKeyOption::fn);

        rig.model.chooseMode(QStringLiteral("toggle"));
        QCOMPARE(rig.app.preferences.triggerMode(), TriggerMode::tapToggle);
        QCOMPARE(rig.model.keyDescription(), QStringLiteral("Tap to start, tap again to stop. Escape cancels."));

        QSignalSpy cleanup(&rig.model, &SettingsPageModel::cleanupChanged);
        rig.model.chooseCleanup(QStringLiteral("off"));
        QCOMPARE(rig.app.preferences.cleanupLevel(), CleanupLevel::off);
        QCOMPARE(cleanup.size(), 1);
        QVERIFY(rig.model.cleanupDescription().startsWith(QStringLiteral("Types exactly")));

        rig.model.chooseLanguage(QStringLiteral("de"));
        QCOMPARE(rig.model.languageLabel(), QStringLiteral("German"));
        rig.model.chooseAppearance(QStringLiteral("dark"));
        QCOMPARE(rig.app.preferences.appearance(), AppAppearance::dark);
        rig.model.setEditLearning(false);
        QVERIFY(!rig.app.preferences.editLearningEnabled());
    }

    // The key menu asks the running key source which keys it sees.
    void keyMenuFollowsTheKeySource()
    {
        Rig rig;
        const auto values = [&rig] {
            QStringList found;
            for (const QVariant &entry : rig.model.keyMenu())
                found << entry.toMap().value(QStringLiteral("value")).toString();
            return found;
        };
        QCOMPARE(values(), (QStringList{"rightOption", "leftOption"})); // no source told: no Fn

        bool fnSeen = true;
        SettingsServices seeing{rig.devices, rig.revealer, rig.services.logFilePath(),
                                [&fnSeen](const TriggerKey &key) {
                                    return key.kind() != TriggerKey::Kind::fnGlobe || fnSeen;
                                }};
        QSignalSpy changed(&rig.model, &SettingsPageModel::keyChanged);
        rig.model.setServices(&seeing);
        QVERIFY(!changed.isEmpty());
        QCOMPARE(values(), (QStringList{"fn", "rightOption", "leftOption"}));
        fnSeen = false;
        QCOMPARE(values(), (QStringList{"rightOption", "leftOption"}));
        rig.model.setServices(&rig.services);
    }

    void notesAreStoredCutToTheLimit()
    {
        Rig rig;
        QCOMPARE(rig.model.editNotes(QString(1200, u'n'), 1200), 1000);
        QCOMPARE(rig.app.preferences.cleanerContextNotes(), QString(1000, u'n'));
        QCOMPARE(rig.model.editNotes(QString(), 0), 0);
        QCOMPARE(rig.app.preferences.cleanerContextNotes(), QString());
    }

    // The switch shows the login item's real state, and a failure is said on the page while the
    // setting still records the choice.
    void openAtLoginFailureIsShown()
    {
        Rig rig;
        rig.model.setOpenAtLogin(true);
        QVERIFY(rig.model.openAtLogin());
        QVERIFY(rig.model.loginError().isEmpty());

        rig.app.loginItem->failure = QStringLiteral("autostart folder not writable");
        rig.model.setOpenAtLogin(false);
        QVERIFY(rig.model.openAtLogin());
        QVERIFY(!rig.model.loginError().isEmpty());
        QVERIFY(!rig.app.preferences.launchAtLogin());

        rig.app.loginItem->failure.reset();
        rig.model.setOpenAtLogin(false);
        QVERIFY(!rig.model.openAtLogin());
        QVERIFY(rig.model.loginError().isEmpty());
    }

    // A settings file that cannot be written is said on the page; the next write that goes
    // through clears it.
    void unwritableSettingsAreShown()
    {
        Rig rig;
        QSignalSpy shown(&rig.model, &SettingsPageModel::settingsErrorChanged);
        emit rig.app.settings.writeFailed(QStringLiteral("settings.json: Permission denied"));
        QCOMPARE(shown.size(), 1);
        QVERIFY(rig.model.settingsError().contains(QStringLiteral("settings.json: Permission denied")));

        rig.model.chooseCleanup(QStringLiteral("high"));
        QVERIFY(rig.model.settingsError().isEmpty());
    }

    void showLogFileRevealsThePathEvenBeforeTheFileExists()
    {
        Rig rig;
        rig.model.showLogFile();
        QCOMPARE(rig.revealer->revealed, QStringList{rig.services.logFilePath()});
        QVERIFY(!QFile::exists(rig.services.logFilePath()));
    }
};

QTEST_GUILESS_MAIN(SettingsPageModelTest)
#include "SettingsPageModelTest.moc"
