// The status follows the keyring while the app runs: a key stored, removed, locked or unlocked
// shows on the tray's line, the sidebar and Home within 2 s, without a take; a take's error is
// judged on what failed; a locked keyring is its own state, read without raising a prompt, and a
// take waits for its unlock a bounded time. The on-device provider says what it lacks the same way.

#include "App/AppState.h"
#include "App/DictationCoordinator.h"
#include "App/LiveCaption.h"
#include "App/ProviderReadinessWatch.h"
#include "MainWindow/HomePageModel.h"
#include "MainWindow/MainWindowController.h"
#include "MainWindow/MainWindowShell.h"
#include "MainWindow/SidebarModel.h"
#include "Overlay/OverlayController.h"
#include "Overlay/OverlayPanel.h"
#include "Support/KeychainStore.h"
#include "testlib/DictationRig.h"
#include "Views/LinkedModules.h"
#include "testlib/WhisperModelFixture.h"

#include <QElapsedTimer>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace murvane;
using namespace murvane::test;

namespace {

constexpr double loud = 0.1;
const QString ready = QStringLiteral("Ready · hold left Alt");
const QString noKey = QStringLiteral("Can't transcribe · no Deepgram key in the keyring");
const QString locked = QStringLiteral("Can't transcribe · the keyring is locked");

ScriptedReply deepgramReply(const QByteArray &text)
{
    return ScriptedReply::json(R"({"results":{"channels":[{"alternatives":[{"transcript":")" + text + R"("}]}]}})");
}

// What each surface says: the tray's line, the sidebar's status word, Home's eyebrow.
struct Surfaces {
    QString tray;
    QString sidebar;
    QString home;

    bool operator==(const Surfaces &) const = default;
};

QString describe(const Surfaces &surfaces)
{
    return QStringLiteral("tray \"%1\", sidebar \"%2\", Home \"%3\"").arg(surfaces.tray, surfaces.sidebar, surfaces.home);
}

Surfaces expected(const QString &tray)
{
    if (tray.startsWith(QLatin1String("Ready")))
        return {tray, QStringLiteral("Ready"), QStringLiteral("READY WHEN YOU ARE")};
    return {tray, QStringLiteral("Can't transcribe"), QStringLiteral("CAN'T TRANSCRIBE YET")};
}

// The window's models over the rig's state, as an open window has them.
struct Window {
    explicit Window(DictationRig &rig)
        : shell(rig.state(), rig.root->permissions(), rig.root->mainRouter(), nullptr)
        , state(rig.state())
    {
        home.setAppState(&rig.state());
    }

    Surfaces surfaces() const
    {
        return {captionsLiveCaption(state).statusLine, shell.sidebar()->statusWord(), home.eyebrow()};
    }

    // Within `limitMs`; the time it took, or -1.
    qint64 waitFor(const Surfaces &wanted, int limitMs = 2000) const
    {
        QElapsedTimer clock;
        clock.start();
        if (!QTest::qWaitFor([&] { return surfaces() == wanted; }, limitMs))
            return -1;
        return clock.elapsed();
    }

    MainWindowShell shell;
    HomePageModel home;
    const AppState &state;
};

} // namespace

class KeyringReadinessTest : public QObject {
    Q_OBJECT

    std::unique_ptr<DictationRig> m_rig;

    void dictate()
    {
        QVERIFY(m_rig->pressKey());
        m_rig->speak(1.0, loud);
        m_rig->releaseKey();
    }

    // The app on Deepgram's upload, the readiness read once.
    void makeOnDeepgram()
    {
        DictationRig &rig = *m_rig;
        rig.make();
        QSignalSpy checked(&rig.root->providerReadiness(), &ProviderReadinessWatch::checked);
        rig.state().preferences().setInstantPipelineEnabled(false);
        rig.state().preferences().setSttProvider(STTProvider::deepgram);
        rig.state().preferences().setTranscriptionEngine(TranscriptionEngine::batch);
        QVERIFY(checked.wait());
        // Until every read the settings asked for has answered.
        while (checked.wait(500)) {
        }
    }

private slots:
    void init() { m_rig = std::make_unique<DictationRig>(); }
    void cleanup()
    {
        if (QTest::currentTestFailed()) {
            for (const auto &entry : m_rig->platform.logSink->entries())
                qInfo().noquote() << entry.category << entry.message;
        }
        m_rig.reset();
    }

    void followsTheKeyringWhileRunning_data()
    {
        QTest::addColumn<bool>("keyBefore");
        QTest::addColumn<bool>("lockedBefore");
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("uploadStatus");
        QTest::addColumn<QString>("status");       // the tray's line after the change
        QTest::addColumn<QStringList>("error");    // the take's error says all of these; none: it pastes
        QTest::addColumn<QString>("brief");        // the overlay's form of it
        const QString keys = QStringLiteral("\u201CProvider API keys\u201D");
        QTest::newRow("stored") << false << false << "store" << 200 << ready << QStringList{} << QString();
        QTest::newRow("removed") << true << false << "remove" << 200 << noKey
                                 << QStringList{"Deepgram has no key", "account deepgram-api-key", keys}
                                 << QStringLiteral("No Deepgram key in the keyring: see %1 in the README.").arg(keys);
        QTest::newRow("locked") << true << false << "lock" << 200 << locked
                                << QStringList{"the keyring holding the Deepgram key stayed locked", "Unlock it"}
                                << QStringLiteral("The keyring is locked: unlock it, then dictate again.");
        QTest::newRow("unlocked") << true << true << "unlock" << 200 << ready << QStringList{} << QString();
        // The key was stored and sent: a server error is not a missing key.
        QTest::newRow("server error after the key was stored")
            << false << false << "store" << 500 << ready << QStringList{"try again"} << QString();
    }

    void followsTheKeyringWhileRunning()
    {
        QFETCH(bool, keyBefore);
        QFETCH(bool, lockedBefore);
        QFETCH(QString, change);
        QFETCH(int, uploadStatus);
        QFETCH(QString, status);
        QFETCH(QStringList, error);
        QFETCH(QString, brief);
        DictationRig &rig = *m_rig;
        FakeKeyring &keyring = *rig.platform.keychain;
        if (!keyBefore)
            QVERIFY(keyring.remove(KeychainAccounts::service, KeychainAccounts::deepgramApiKey));
        if (lockedBefore)
            keyring.lock();
        rig.reply("/v1/listen", uploadStatus == 200 ? deepgramReply("hello from deepgram")
                                                    : ScriptedReply::json("{\"err\":\"boom\"}", uploadStatus));
        makeOnDeepgram();
        const Window window(rig);
        const QString before = !keyBefore ? noKey : lockedBefore ? locked : ready;
        QVERIFY2(window.waitFor(expected(before)) >= 0, qPrintable(describe(window.surfaces())));

        if (change == QLatin1String("store"))
            rig.setSecret(KeychainAccounts::deepgramApiKey, "deepgram-key");
        else if (change == QLatin1String("remove"))
            QVERIFY(keyring.remove(KeychainAccounts::service, KeychainAccounts::deepgramApiKey));
        else if (change == QLatin1String("lock"))
            keyring.lock();
        else
            keyring.unlock();
        const qint64 followed = window.waitFor(expected(status));
        QVERIFY2(followed >= 0, qPrintable(describe(window.surfaces())));
        qInfo("the status followed the keyring in %lld ms", followed);
        QVERIFY(rig.server.requests().isEmpty());
        // Reading for a status never asks the user to unlock anything.
        QCOMPARE(keyring.promptsRaised(), 0);

        dictate();
        if (error.isEmpty()) {
            QVERIFY(rig.waitForOutcome(DictationStateKind::success));
            QTRY_COMPARE(rig.pasted, QStringList{"hello from deepgram"});
        } else {
            QVERIFY(rig.waitForOutcome(DictationStateKind::error));
            const QString message = rig.state().errorMessage();
            for (const QString &part : std::as_const(error))
                QVERIFY2(message.contains(part), qPrintable(message));
            if (!brief.isEmpty())
                QCOMPARE(rig.state().liveCaption(), brief);
        }
        QVERIFY2(!(rig.state().errorMessage().contains(QLatin1String("no key")) && status == ready),
                 qPrintable(rig.state().errorMessage()));
        // The take leaves the status as true as it found it (Home shows the take's outcome for now).
        QTRY_COMPARE_WITH_TIMEOUT(window.surfaces().tray, status, 2000);
        QCOMPARE(window.surfaces().sidebar, expected(status).sidebar);
    }

    // A take on a locked keyring raises the unlock prompt once, keeps the overlay out of its way
    // while it is up, and ends within its bound with the locked message; unlocking in the prompt
    // within the bound lets the take go through instead.
    void aTakeWaitsForTheUnlockABoundedTime_data()
    {
        QTest::addColumn<bool>("unlockInThePrompt");
        QTest::newRow("left locked") << false;
        QTest::newRow("unlocked in the prompt") << true;
    }

    void aTakeWaitsForTheUnlockABoundedTime()
    {
        QFETCH(bool, unlockInThePrompt);
        DictationRig &rig = *m_rig;
        FakeKeyring &keyring = *rig.platform.keychain;
        keyring.lock();
        rig.reply("/v1/listen", deepgramReply("hello from deepgram"));
        makeOnDeepgram();
        QTRY_COMPARE(captionsLiveCaption(rig.state()).statusLine, locked);

        QElapsedTimer clock;
        clock.start();
        QVERIFY(rig.pressKey());
        // Built on its first show, and shown once drawn out of sight.
        const auto overlayShown = [&rig] {
            const auto *panel = dynamic_cast<const OverlayPanel *>(rig.root->overlay().surface());
            return panel && panel->window()->isVisible() && !panel->isPreparing();
        };
        QTRY_VERIFY(overlayShown());
        rig.speak(1.0, loud);
        rig.releaseKey();
        QTRY_COMPARE(keyring.waitingOnPrompt(), 1);
        QTRY_VERIFY(rig.state().isUnlockPromptUp());
        // Wherever the prompt is placed, nothing of ours lies over it.
        QVERIFY(!overlayShown());
        if (unlockInThePrompt) {
            keyring.unlock();
            QVERIFY(rig.waitForOutcome(DictationStateKind::success));
            QTRY_COMPARE(rig.pasted, QStringList{"hello from deepgram"});
            QTRY_VERIFY(!rig.state().isUnlockPromptUp());
            QTRY_COMPARE(captionsLiveCaption(rig.state()).statusLine, ready);
            return;
        }
        QVERIFY(rig.waitForOutcome(DictationStateKind::error, 5000));
        // The bound is 1.5 s in the rig; the take had 1 s of speech before it.
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY2(rig.state().errorMessage().contains(QLatin1String("stayed locked")),
                 qPrintable(rig.state().errorMessage()));
        QVERIFY(rig.requestsTo("/v1/listen").isEmpty());
        // The prompt is still up, waiting for the user: the overlay stays away from it.
        QVERIFY(rig.state().isUnlockPromptUp());
        QVERIFY(!overlayShown());
        QCOMPARE(keyring.promptsRaised(), 1);
        keyring.dismissPrompt();
        QTRY_VERIFY(!rig.state().isUnlockPromptUp());
        QCOMPARE(captionsLiveCaption(rig.state()).statusLine, locked);
    }

    // A keyring that announces nothing: opening the window reads it again.
    void theWindowOpeningReadsAgain()
    {
        DictationRig &rig = *m_rig;
        rig.platform.keychain->setAnnounces(false);
        makeOnDeepgram();
        QCOMPARE(captionsLiveCaption(rig.state()).statusLine, ready);
        QVERIFY(rig.platform.keychain->remove(KeychainAccounts::service, KeychainAccounts::deepgramApiKey));
        QTest::qWait(300);
        QCOMPARE(captionsLiveCaption(rig.state()).statusLine, ready);
        emit rig.root->mainWindow().windowOpened();
        QTRY_COMPARE_WITH_TIMEOUT(captionsLiveCaption(rig.state()).statusLine, noKey, 2000);
    }

    // The on-device provider in a build without an engine, and with one but no model: the status
    // and the take's error name the cause and the README's section, and never say "try again".
    void onDeviceSaysWhatItLacks_data()
    {
        QTest::addColumn<bool>("engine");
        QTest::addColumn<bool>("model");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("error"); // a part of it; empty: the take pastes
        QTest::newRow("no engine") << false << true << "Can't transcribe · this build has no on-device engine"
                                   << "this build of Murvane has no on-device engine";
        QTest::newRow("no engine, no model") << false << false
                                             << "Can't transcribe · this build has no on-device engine"
                                             << "this build of Murvane has no on-device engine";
        QTest::newRow("engine, no model") << true << false << "Can't transcribe · no on-device model"
                                          << "the on-device model is missing";
        QTest::newRow("engine and model") << true << true << ready << QString();
    }

    void onDeviceSaysWhatItLacks()
    {
        QFETCH(bool, engine);
        QFETCH(bool, model);
        QFETCH(QString, status);
        QFETCH(QString, error);
        DictationRig &rig = *m_rig;
        rig.platform.whisperEngine->setAvailable(engine);
        rig.platform.whisperEngine->setResults({QStringLiteral("hello on device")});
        if (model)
            placeWhisperModel();
        rig.make();
        rig.state().preferences().setInstantPipelineEnabled(false);
        rig.state().preferences().setSttProvider(STTProvider::whisperLocal);
        const Window window(rig);
        QVERIFY2(window.waitFor(expected(status)) >= 0, qPrintable(describe(window.surfaces())));

        dictate();
        if (error.isEmpty()) {
            QVERIFY(rig.waitForOutcome(DictationStateKind::success));
            return;
        }
        QVERIFY(rig.waitForOutcome(DictationStateKind::error));
        const QString message = rig.state().errorMessage();
        QVERIFY2(message.contains(error), qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("\u201COn-device transcription (Whisper)\u201D")), qPrintable(message));
        QVERIFY2(!message.contains(QLatin1String("try again")), qPrintable(message));
        QVERIFY2(rig.state().liveCaption().contains(QStringLiteral("\u201COn-device transcription (Whisper)\u201D")),
                 qPrintable(rig.state().liveCaption()));
    }
};

QTEST_MAIN(KeyringReadinessTest)
#include "KeyringReadinessTest.moc"
