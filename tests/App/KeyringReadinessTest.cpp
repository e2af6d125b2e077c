// The status follows the keyring while the app runs: a key stored, removed, locked or unlocked
// shows on the tray's line, the sidebar and Home within 2 s, without a take; a take's error is
// judged on what failed; a locked keyring is its own state, read without raising a prompt, and a
// take waits for its unlock a bounded time. The on-device provider says what it lacks the same way.

#include "App/AppState.h"
#include "App/DictationCoordinator.h"
#include "App/LiveCaption.h"
#include "App/ProviderReadiness.h"
#include "App/ProviderReadinessWatch.h"
#include "Auth/AuthSession.h"
#include "Auth/AuthTokens.h"
#include "MainWindow/AccountController.h"
#include "MainWindow/FirstRunRoute.h"
#include "MainWindow/HomePageModel.h"
#include "MainWindow/MainWindowController.h"
#include "MainWindow/MainWindowRouter.h"
#include "MainWindow/MainWindowShell.h"
#include "MainWindow/SidebarModel.h"
#include "Overlay/OverlayController.h"
#include "Overlay/OverlayPanel.h"
#include "Settings/SidebarSection.h"
#include "Support/AppPaths.h"
#include "Support/KeychainStore.h"
#include "testlib/DictationRig.h"
#include "Views/LinkedModules.h"
#include "testlib/WhisperModelFixture.h"

#include <QAccessible>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

using namespace murvane;
using namespace murvane::test;

namespace {

constexpr double loud = 0.1;

// The item named `name` in the scene under `item`, however deep.
QQuickItem *findItem(QQuickItem *item, const QString &name)
{
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = findItem(child, name))
            return found;
    }
    return nullptr;
}
const QString ready = QStringLiteral("Ready · hold left Alt");
const QString noKey = QStringLiteral("Can't transcribe · no Deepgram key in the keyring");
const QString locked = QStringLiteral("Can't transcribe · the keyring is locked");
const QString noService = QStringLiteral("Can't transcribe · no keyring service answers");

ScriptedReply deepgramReply(const QByteArray &text)
{
    return ScriptedReply::json(R"({"results":{"channels":[{"alternatives":[{"transcript":")" + text + R"("}]}]}})");
}

// A build that can sign in, with nobody signed in: the cloud's take sends the token stored in the
// keyring. Written before the app starts, as a user's settings file is.
void writeSignInSettings(const QUrl &service)
{
    QDir().mkpath(QFileInfo(AppPaths::settingsFilePath()).absolutePath());
    QFile settings(AppPaths::settingsFilePath());
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write(QJsonDocument(QJsonObject{{"supabaseURL", service.toString()},
                                             {"supabasePublishableKey", "publishable-test-key"}})
                       .toJson());
}

// A signed-in session stored in the keyring, as a sign-in leaves it.
void storeSession(DictationRig &rig)
{
    AuthTokens tokens;
    tokens.accessToken = QStringLiteral("cloud-token");
    tokens.refreshToken = QStringLiteral("refresh-token");
    tokens.expiresAt = QDateTime::currentDateTimeUtc().addDays(1);
    tokens.userID = QStringLiteral("user-1");
    tokens.email = QStringLiteral("user@example.com");
    rig.setSecret(KeychainAccounts::qorCloudSession, tokens.toStoredJson());
}

// The window the user types in.
const RunningApplication editor{1234, QStringLiteral("editor"), QStringLiteral("Editor")};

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

    // The tray and the sidebar, after a failed take (Home keeps showing what the take came to).
    qint64 waitForStatus(const QString &tray, int limitMs = 3000) const
    {
        Surfaces wanted = expected(tray);
        return QTest::qWaitFor(
                   [&] {
                       const Surfaces now = surfaces();
                       return now.tray == wanted.tray && now.sidebar == wanted.sidebar;
                   },
                   limitMs)
            ? 0
            : -1;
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
    // while it is up, and ends within its bound with the locked message, the prompt taken away and
    // the overlay showing the end; unlocking in the prompt within the bound lets the take go through
    // instead.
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
        // The take has ended, and the overlay shows it; the prompt stays up for the user.
        QCOMPARE(keyring.waitingOnPrompt(), 0);
        QCOMPARE(keyring.openPrompts(), 1);
        QVERIFY(!rig.state().isUnlockPromptUp());
        QTRY_VERIFY(overlayShown());
        QTRY_COMPARE(captionsLiveCaption(rig.state()).statusLine, locked);
        // The next take shows its overlay, then waits on the same prompt (no second one), out of
        // its way.
        QVERIFY(rig.waitForOutcome(DictationStateKind::idle, 5000));
        QVERIFY(rig.pressKey());
        QTRY_VERIFY(overlayShown());
        rig.speak(1.0, loud);
        rig.releaseKey();
        QTRY_COMPARE(keyring.waitingOnPrompt(), 1);
        QTRY_VERIFY(!overlayShown());
        keyring.dismissPrompt();
        QVERIFY(rig.waitForOutcome(DictationStateKind::error, 5000));
        QTRY_VERIFY(overlayShown());
        QCOMPARE(keyring.promptsRaised(), 1);
    }

    // Every state the keyring can be in, for each secret a take reads: what the tray, the sidebar
    // and Home say before the take (never "Ready" for what a take cannot read), how the take ends,
    // how many unlock prompts it raised (one at most; a prompt it gave up on is taken away), that
    // the overlay shows the end, and what the surfaces say after.
    void everyKeyringStateOnEverySurface_data()
    {
        QTest::addColumn<QString>("secret");  // "speech key", "clean-up key", "cloud token"
        QTest::addColumn<QString>("keyring"); // the state, and what the user does with a prompt
        QTest::addColumn<QString>("before");  // the tray's line before the take
        QTest::addColumn<QString>("outcome"); // what was pasted, or a part of the take's error
        QTest::addColumn<int>("prompts");
        QTest::addColumn<QString>("after");   // the tray's line once the take is over

        const QString noKeyring = QStringLiteral("no keyring service answers");
        const QString withheld = QStringLiteral("a password prompt holds the keyboard");
        struct Secret {
            const char *name;
            const char *pasted;  // when the secret was read
            const char *without; // what a take without it pastes; null: it fails
            const char *failure; // a part of that failure, for a locked keyring
        };
        const Secret secrets[] = {
            {"speech key", "hello from deepgram", nullptr, "the Deepgram key stayed locked"},
            {"clean-up key", "Hello on device.", "hello on device", nullptr},
            {"cloud token", "hello from the cloud", nullptr, "your Murvane cloud sign-in stayed locked"},
        };
        for (const Secret &secret : secrets) {
            // A clean-up key the take cannot have costs only the clean-up: the status is about
            // the transcription.
            const bool cleanup = !secret.failure;
            // A locked clean-up key is said after "Ready".
            const QString lockedStatus = cleanup ? ready + QStringLiteral(" · clean-up key locked") : locked;
            const QString serviceStatus = cleanup ? ready : noService;
            const QString failed = cleanup ? QString::fromUtf8(secret.without) : QString::fromUtf8(secret.failure);
            const QString gone = cleanup ? QString::fromUtf8(secret.without) : noKeyring;
            const auto row = [&](const char *keyring) -> QTestData & {
                return QTest::addRow("%s, %s", secret.name, keyring) << QString::fromUtf8(secret.name)
                                                                   << QString::fromUtf8(keyring);
            };
            // A take that gave up on the prompt leaves it up (the user's to answer): a text is
            // not pasted while it may hold the focus.
            const QString waited = cleanup ? withheld : failed;
            row("unlocked") << ready << QString::fromUtf8(secret.pasted) << 0 << ready;
            row("locked, unlocked in the prompt") << lockedStatus << QString::fromUtf8(secret.pasted) << 1 << ready;
            row("locked, unlocked after the wait") << lockedStatus << waited << 1 << ready;
            row("locked, prompt cancelled") << lockedStatus << failed << 1 << lockedStatus;
            row("locked, never answered") << lockedStatus << waited << 1 << lockedStatus;
            row("no keyring service") << serviceStatus << gone << 0 << serviceStatus;
            row("keyring service gone while running") << serviceStatus << gone << 0 << serviceStatus;
        }
    }

    void everyKeyringStateOnEverySurface()
    {
        QFETCH(QString, secret);
        QFETCH(QString, keyring);
        QFETCH(QString, before);
        QFETCH(QString, outcome);
        QFETCH(int, prompts);
        QFETCH(QString, after);
        DictationRig &rig = *m_rig;
        FakeKeyring &fake = *rig.platform.keychain;
        rig.reply("/v1/listen", deepgramReply("hello from deepgram"));
        rig.reply("/v1/dictate", ScriptedReply::json("{\"text\":\"hello from the cloud\"}"));
        rig.reply("/v1/chat/completions", ScriptedReply::chatCompletion(QStringLiteral("Hello on device.")));
        rig.platform.whisperEngine->setResults({QStringLiteral("hello on device")});
        if (secret == QLatin1String("cloud token"))
            writeSignInSettings(rig.server.url(QStringLiteral("/auth")));
        if (secret == QLatin1String("clean-up key"))
            placeWhisperModel();
        const bool lockedAtStart = keyring.startsWith(QLatin1String("locked"));
        if (lockedAtStart)
            fake.lock();
        if (keyring == QLatin1String("no keyring service"))
            fake.setService(FakeKeyring::Service::gone);

        rig.make();
        Preferences &preferences = rig.state().preferences();
        preferences.setInstantPipelineEnabled(false);
        preferences.setTranscriptionEngine(TranscriptionEngine::batch);
        if (secret == QLatin1String("speech key")) {
            preferences.setSttProvider(STTProvider::deepgram);
        } else if (secret == QLatin1String("clean-up key")) {
            preferences.setSttProvider(STTProvider::whisperLocal);
            preferences.setCleanerEngine(CleanupEngine::grok);
            preferences.setCleanupLevel(CleanupLevel::light);
        } else {
            preferences.setSttProvider(STTProvider::qorCloud);
        }
        const Window window(rig);
        if (keyring == QLatin1String("keyring service gone while running")) {
            QVERIFY2(window.waitFor(expected(ready)) >= 0, qPrintable(describe(window.surfaces())));
            fake.setService(FakeKeyring::Service::gone);
        }
        QVERIFY2(window.waitFor(expected(before)) >= 0, qPrintable(describe(window.surfaces())));
        // Reading for a status never asks the user anything.
        QCOMPARE(fake.promptsRaised(), 0);

        // What the overlay showed of each state it took, once it had shown it.
        QList<std::pair<OverlayState, bool>> shown;
        OverlayController &overlay = rig.root->overlay();
        connect(
            &overlay.model(), &OverlayModel::stateChanged, this,
            [&shown, &overlay] {
                const auto *panel = dynamic_cast<const OverlayPanel *>(overlay.surface());
                shown.append({overlay.model().state(), panel && panel->window()->isVisible()});
            },
            Qt::QueuedConnection);
        QVERIFY(rig.pressKey());
        rig.speak(1.0, loud);
        rig.releaseKey();
        if (prompts > 0) {
            QTRY_COMPARE_WITH_TIMEOUT(fake.waitingOnPrompt(), 1, 5000);
            if (keyring == QLatin1String("locked, unlocked in the prompt"))
                fake.unlock();
            else if (keyring == QLatin1String("locked, prompt cancelled"))
                fake.dismissPrompt();
        }
        const bool pastes = !outcome.contains(QLatin1String("stayed locked")) && !outcome.contains(QLatin1String("keyring"))
            && !outcome.contains(QLatin1String("holds the keyboard"));
        QVERIFY2(rig.waitForOutcome(pastes ? DictationStateKind::success : DictationStateKind::error, 10000),
                 qPrintable(rig.state().errorMessage()));
        if (pastes)
            QTRY_COMPARE(rig.pasted, QStringList{outcome});
        else
            QVERIFY2(rig.state().errorMessage().contains(outcome), qPrintable(rig.state().errorMessage()));
        // The take's end shows where the user looks, whatever became of the prompt.
        const std::pair<OverlayState, bool> end{pastes ? OverlayState::success : OverlayState::error, true};
        QTRY_VERIFY(shown.contains(end));
        QVERIFY(!rig.state().isUnlockPromptUp());
        // Nothing of the app waits on a prompt; one it gave up on is still up for the user.
        QCOMPARE(fake.waitingOnPrompt(), 0);
        QCOMPARE(fake.promptsRaised(), prompts);
        const bool givenUp = keyring == QLatin1String("locked, unlocked after the wait")
            || keyring == QLatin1String("locked, never answered");
        QCOMPARE(fake.openPrompts(), givenUp ? 1 : 0);

        if (keyring == QLatin1String("locked, unlocked after the wait"))
            fake.unlock();
        QVERIFY2(window.waitForStatus(after) >= 0, qPrintable(describe(window.surfaces())));
    }

    // A text is kept from the keyboard where it would go into a secret or elsewhere than the
    // window in front: a prompt on screen grabs the keyboard whichever window is active, another
    // program may hold it, or the focus is on a password field. A prompt answered just before a
    // fast answer pastes, once its window has gone. A withheld take says why and how to end it.
    void aWithheldPasteSaysWhy_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("pasted");   // none: withheld
        QTest::addColumn<QStringList>("error"); // what the withheld take says
        const QStringList prompt{"Not typed", "a password prompt holds the keyboard", "Answer or cancel the prompt",
                                 "Ctrl+V"};
        QTest::newRow("the prompt up and focused") << "prompt" << QString() << prompt;
        QTest::newRow("the prompt up, the editor made active") << "editor during the prompt" << QString() << prompt;
        QTest::newRow("the prompt answered just before a fast answer") << "answered" << "Hello on device."
                                                                       << QStringList{};
        QTest::newRow("the prompt answered, its window still going") << "answered, lingering" << "Hello on device."
                                                                     << QStringList{};
        QTest::newRow("another program holds the keyboard")
            << "grab" << QString() << QStringList{"Not typed", "another program holds the keyboard", "Ctrl+V"};
        QTest::newRow("a password field") << "password" << QString()
                                          << QStringList{"Not typed into a password field", "Ctrl+V"};
        QTest::newRow("a plain field") << "field" << "Hello on device." << QStringList{};
    }

    void aWithheldPasteSaysWhy()
    {
        QFETCH(QString, focus);
        QFETCH(QString, pasted);
        QFETCH(QStringList, error);
        DictationRig &rig = *m_rig;
        FakeKeyring &fake = *rig.platform.keychain;
        FakeKeyboardHolders &keyboard = *rig.platform.keyboardHolders;
        rig.reply("/v1/chat/completions", ScriptedReply::chatCompletion(QStringLiteral("Hello on device.")));
        rig.platform.whisperEngine->setResults({QStringLiteral("hello on device")});
        placeWhisperModel();
        const bool answered = focus.startsWith(QLatin1String("answered"));
        const bool prompts = focus == QLatin1String("prompt") || focus == QLatin1String("editor during the prompt")
            || answered;
        if (prompts)
            fake.lock();
        keyboard.promptLingers = focus == QLatin1String("answered, lingering");
        keyboard.otherGrab = focus == QLatin1String("grab");
        rig.platform.frontmostApplications->activate(editor);
        if (focus == QLatin1String("password"))
            rig.platform.focusedTextReader->passwordFields.insert(editor.pid);
        rig.make();
        Preferences &preferences = rig.state().preferences();
        preferences.setInstantPipelineEnabled(false);
        preferences.setSttProvider(STTProvider::whisperLocal);
        preferences.setCleanerEngine(CleanupEngine::grok);
        preferences.setCleanupLevel(CleanupLevel::light);

        dictate();
        if (prompts) {
            // The take's clean-up key raises the prompt, which takes the focus and the keyboard.
            QTRY_COMPARE(fake.waitingOnPrompt(), 1);
            QTRY_VERIFY(rig.platform.frontmostApplications->frontmost == FakeKeyring::promptWindow());
            QVERIFY(keyboard.isPromptShown());
            if (answered)
                fake.unlock();
            else if (focus == QLatin1String("editor during the prompt"))
                rig.platform.frontmostApplications->activate(editor);
        }
        if (keyboard.promptLingers) {
            // Answered, its window still up and active: the paste waits for it to go.
            QTRY_VERIFY(keyboard.isWaiting());
            QCOMPARE(rig.platform.keyPoster->chords, 0);
            QVERIFY(rig.state().state().kind != DictationStateKind::error);
            keyboard.promptGoes();
        }
        if (!pasted.isEmpty()) {
            QVERIFY2(rig.waitForOutcome(DictationStateKind::success, 10000), qPrintable(rig.state().errorMessage()));
            QTRY_COMPARE(rig.pasted, QStringList{pasted});
            return;
        }
        QVERIFY(rig.waitForOutcome(DictationStateKind::error, 10000));
        const QString message = rig.state().errorMessage();
        for (const QString &part : std::as_const(error))
            QVERIFY2(message.contains(part), qPrintable(message));
        QTest::qWait(200);
        QCOMPARE(rig.platform.keyPoster->chords, 0);
        QVERIFY(rig.platform.pasteboard->text().startsWith(QLatin1String("hello on device"), Qt::CaseInsensitive));
    }

    // A login start reads the stored session without a prompt and says the keyring is locked;
    // the first take raises the one prompt, and once unlocked it goes through. Started by the
    // user, the start may ask; with the prompt cancelled the window shows the session as locked
    // with the way to unlock it, never the welcome's sign-in.
    void aLoginStartLeavesTheKeyboardAlone_data()
    {
        QTest::addColumn<bool>("autostart");
        QTest::newRow("login start") << true;
        QTest::newRow("started by the user, prompt cancelled") << false;
    }

    void aLoginStartLeavesTheKeyboardAlone()
    {
        QFETCH(bool, autostart);
        DictationRig &rig = *m_rig;
        FakeKeyring &fake = *rig.platform.keychain;
        rig.reply("/v1/dictate", ScriptedReply::json("{\"text\":\"hello from the cloud\"}"));
        writeSignInSettings(rig.server.url(QStringLiteral("/auth")));
        storeSession(rig);
        fake.lock();
        AppRoot::Options options = rig.options();
        options.autostart = autostart;
        options.keyringUnlockWait = std::chrono::seconds(10);
        rig.root = std::make_unique<AppRoot>(rig.backends(), options);
        QSignalSpy opened(rig.root.get(), &AppRoot::keyringOpened);
        rig.root->start();
        rig.configure();
        Preferences &preferences = rig.state().preferences();
        preferences.setInstantPipelineEnabled(false);
        preferences.setTranscriptionEngine(TranscriptionEngine::batch);
        AuthSession &auth = rig.state().auth();
        if (autostart) {
            QVERIFY(opened.wait(5000));
        } else {
            QTRY_COMPARE(fake.waitingOnPrompt(), 1);
            fake.dismissPrompt();
            QVERIFY(opened.wait(5000));
        }
        QVERIFY(!auth.isSignedIn());
        QVERIFY(auth.isSessionLocked());
        QCOMPARE(fake.promptsRaised(), autostart ? 0 : 1);
        Window window(rig);
        QVERIFY2(window.waitFor(expected(locked)) >= 0, qPrintable(describe(window.surfaces())));

        if (!autostart) {
            // The user opens the window: it asks again; cancelled, the window says locked.
            window.shell.open();
            QTRY_COMPARE(fake.waitingOnPrompt(), 1);
            fake.dismissPrompt();
            QTRY_VERIFY(window.shell.route() != FirstRunRoute::loading);
            QVERIFY(window.shell.route() != FirstRunRoute::welcome);
            QVERIFY(window.shell.screen() != MainWindowShell::Screen::welcome);
            AccountController account(auth);
            QCOMPARE(account.title(), QStringLiteral("Keyring locked"));
            QCOMPARE(account.actionLabel(), QStringLiteral("Unlock\u2026"));
            QVERIFY2(account.description().contains(QLatin1String("locked keyring")), qPrintable(account.description()));
            QCOMPARE(window.home.headline(), QStringLiteral("The keyring holding your Murvane cloud sign-in is locked."));
            QVERIFY2(window.home.subline().contains(QLatin1String("Unlock it")), qPrintable(window.home.subline()));
            QCOMPARE(fake.promptsRaised(), 2);
            return;
        }

        // The first take asks for the session: one prompt, and the take goes through once unlocked.
        dictate();
        QTRY_COMPARE_WITH_TIMEOUT(fake.waitingOnPrompt(), 1, 5000);
        fake.unlock();
        QVERIFY2(rig.waitForOutcome(DictationStateKind::success, 10000), qPrintable(rig.state().errorMessage()));
        QTRY_COMPARE(rig.pasted, QStringList{QStringLiteral("hello from the cloud")});
        QCOMPARE(fake.promptsRaised(), 1);
        QTRY_VERIFY(auth.isSignedIn());
        QVERIFY2(window.waitFor(expected(ready)) >= 0, qPrintable(describe(window.surfaces())));
    }

    // The window a login start showed without focus raises no prompt; the user opening it (the
    // tray, a second launch, the menu) raises one, once. Meanwhile the sidebar's account row says
    // the keyring is locked, as the account page does, never "Not signed in"; unlocked, it names
    // the account.
    void theUserOpeningALoginStartsWindowAsksOnce_data()
    {
        QTest::addColumn<bool>("unlock"); // answered by unlocking, or cancelled
        QTest::newRow("unlocked in the prompt") << true;
        QTest::newRow("prompt cancelled") << false;
    }

    void theUserOpeningALoginStartsWindowAsksOnce()
    {
        QFETCH(bool, unlock);
        DictationRig &rig = *m_rig;
        FakeKeyring &fake = *rig.platform.keychain;
        writeSignInSettings(rig.server.url(QStringLiteral("/auth")));
        storeSession(rig);
        fake.lock();
        AppRoot::Options options = rig.options();
        options.autostart = true;
        rig.root = std::make_unique<AppRoot>(rig.backends(), options);
        rig.root->start();
        rig.configure();
        // Shown as the keyring is first read (the start's read is still under way): the row follows
        // what the read comes to.
        MainWindowController &window = rig.root->mainWindow();
        window.showWithoutFocus();
        QVERIFY(window.isOpen());
        MainWindowShell &shell = *window.shell();
        QTRY_VERIFY(shell.route() != FirstRunRoute::loading);
        QVERIFY(shell.screen() == MainWindowShell::Screen::sidebar);
        const SidebarModel &sidebar = *shell.sidebar();
        QTRY_VERIFY(findItem(window.window()->contentItem(), QStringLiteral("accountName")));
        QQuickItem *nameLine = findItem(window.window()->contentItem(), QStringLiteral("accountName"));
        QTRY_COMPARE(nameLine->property("text").toString(), QStringLiteral("Keyring locked"));
        QCOMPARE(sidebar.accountName(), QStringLiteral("Keyring locked"));
        QCOMPARE(sidebar.accountAccessibleName(), QStringLiteral("Keyring locked. Opens Account"));
        QVERIFY(!sidebar.signedIn());
        QCOMPARE(sidebar.accountName(), AccountController(rig.state().auth()).title());
        QCOMPARE(fake.promptsRaised(), 0);

        window.openMainWindow();
        QTRY_COMPARE(fake.waitingOnPrompt(), 1);
        QSignalSpy accountChanged(&sidebar, &SidebarModel::accountChanged);
        if (unlock)
            fake.unlock();
        else
            fake.dismissPrompt();
        QTRY_COMPARE(fake.waitingOnPrompt(), 0);
        if (unlock) {
            QTRY_VERIFY(sidebar.signedIn());
            QTRY_COMPARE(nameLine->property("text").toString(), QStringLiteral("user"));
            QCOMPARE(sidebar.accountAccessibleName(), QStringLiteral("user, Signed in. Opens Account"));
            QVERIFY(!accountChanged.isEmpty());
        } else {
            QCOMPARE(nameLine->property("text").toString(), QStringLiteral("Keyring locked"));
            // Walked to with the keyboard, the row says the same, and opens the account page.
            QQuickWindow *view = window.window();
            QTRY_VERIFY(view->isActive());
            QQuickItem *row = findItem(view->contentItem(), QStringLiteral("accountRow"));
            QVERIFY(row);
            for (int tabs = 0; tabs < 40 && view->activeFocusItem() != row; ++tabs)
                QTest::keyClick(view, Qt::Key_Tab);
            QCOMPARE(view->activeFocusItem(), row);
            QAccessibleInterface *reading = QAccessible::queryAccessibleInterface(row);
            QVERIFY(reading);
            QCOMPARE(reading->text(QAccessible::Name), QStringLiteral("Keyring locked. Opens Account"));
            QTest::keyClick(view, Qt::Key_Return);
            QTRY_VERIFY(shell.showingAccount());
        }

        // Opened again, by any way: the one prompt was asked.
        window.openMainWindow();
        rig.root->mainRouter().setSelection(SidebarSection::history);
        window.openMainWindow();
        QVERIFY(window.isOpen());
        QTest::qWait(300);
        QCOMPARE(fake.waitingOnPrompt(), 0);
        QCOMPARE(fake.promptsRaised(), 1);
        QCOMPARE(window.shell(), &shell);
    }

    // What a provider answered, said as it is: only a 401 (or the office server's 401 and 403)
    // means the key is bad, and the status says so until the keyring changes; a 403 gives the
    // provider's reason; a provider that took the upload and never answered is not "No internet
    // connection".
    void providerAnswersSaidAsTheyAre_data()
    {
        QTest::addColumn<STTProvider>("provider");
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<QString>("error"); // a part of the take's message
        QTest::addColumn<QString>("after"); // the tray's line after the take
        const ScriptedReply forbidden = ScriptedReply::json(
            R"({"err_code":"INSUFFICIENT_PERMISSIONS","err_msg":"Project does not have access to the requested model.",)"
            R"("request_id":"0a1b"})", 403);
        QTest::newRow("Deepgram 401") << STTProvider::deepgram
                                      << ScriptedReply::json(R"({"err_code":"INVALID_AUTH","err_msg":"Invalid credentials."})", 401)
                                      << "Deepgram refused the key in the keyring. Put a valid one in account deepgram-api-key"
                                      << "Can't transcribe · Deepgram refused its key";
        QTest::newRow("Deepgram 403 with a reason")
            << STTProvider::deepgram << forbidden
            << "Deepgram refused the request (HTTP 403): \u201CProject does not have access to the requested model.\u201D"
            << ready;
        // Shown with its control and bidi characters written out: none of them colours, hides or
        // reorders the sentence (a line separator is a space, as a line break is).
        QTest::newRow("Deepgram 403 with controls in its reason")
            << STTProvider::deepgram
            << ScriptedReply::json("{\"err_msg\":\"Model \\u001b[8mhidden\\u001b[0m \\u202edelif\\u202c \\u2028next\"}", 403)
            << "Deepgram refused the request (HTTP 403): \u201CModel \\x1B[8mhidden\\x1B[0m \\u202Edelif\\u202C next\u201D"
            << ready;
        QTest::newRow("office server 401") << STTProvider::officeServer << ScriptedReply::json("{}", 401)
                                           << "the office server refused the token in the keyring. Put a valid one in "
                                              "account office-server-token"
                                           << "Can't transcribe · the office server refused its token";
        QTest::newRow("office server 403") << STTProvider::officeServer << ScriptedReply::json("{}", 403)
                                           << "the office server refused the token in the keyring"
                                           << "Can't transcribe · the office server refused its token";
        QTest::newRow("no answer") << STTProvider::deepgram << ScriptedReply::silent()
                                   << "Deepgram did not answer in time" << ready;
    }

    void providerAnswersSaidAsTheyAre()
    {
        QFETCH(STTProvider, provider);
        QFETCH(ScriptedReply, reply);
        QFETCH(QString, error);
        QFETCH(QString, after);
        DictationRig &rig = *m_rig;
        rig.reply("/v1/listen", reply);
        rig.reply("/transcribe", reply);
        AppRoot::Options options = rig.options();
        options.providerEndpoints.uploadTimeout = std::chrono::milliseconds(1000);
        rig.root = std::make_unique<AppRoot>(rig.backends(), options);
        rig.root->start();
        rig.configure();
        Preferences &preferences = rig.state().preferences();
        preferences.setInstantPipelineEnabled(false);
        preferences.setTranscriptionEngine(TranscriptionEngine::batch);
        preferences.setSttProvider(provider);
        const Window window(rig);
        QVERIFY2(window.waitFor(expected(ready)) >= 0, qPrintable(describe(window.surfaces())));

        dictate();
        QVERIFY(rig.waitForOutcome(DictationStateKind::error, 15000));
        const QString message = rig.state().errorMessage();
        QVERIFY2(message.contains(error), qPrintable(message));
        QVERIFY2(!message.contains(QLatin1String("No internet connection")), qPrintable(message));
        QVERIFY2(window.waitForStatus(after) >= 0, qPrintable(describe(window.surfaces())));
        if (after == ready)
            return;
        // A key put in the keyring since may be the good one.
        rig.setSecret(ProviderReadiness::keyOf(provider)->account, "another-key");
        QVERIFY2(window.waitForStatus(ready) >= 0, qPrintable(describe(window.surfaces())));
    }

    // A keyring slow to answer at start: every surface says it is being checked, never "Ready",
    // until the first read has answered.
    void checkingUntilTheKeyringFirstAnswers()
    {
        DictationRig &rig = *m_rig;
        FakeKeyring &fake = *rig.platform.keychain;
        fake.setService(FakeKeyring::Service::silent);
        // Long enough that the surfaces are seen before the read gives up.
        fake.setSilentBound(std::chrono::seconds(30));
        rig.make();
        rig.state().preferences().setSttProvider(STTProvider::deepgram);
        const Window window(rig);
        const Surfaces checking{QStringLiteral("Checking the keyring\u2026"), QStringLiteral("Checking\u2026"),
                                QStringLiteral("CHECKING THE KEYRING")};
        QVERIFY2(window.waitFor(checking) >= 0, qPrintable(describe(window.surfaces())));
        fake.setService(FakeKeyring::Service::answering);
        QVERIFY2(window.waitFor(expected(ready)) >= 0, qPrintable(describe(window.surfaces())));
    }

    // Clean-up off: a take reads no clean-up key, so a locked one raises no prompt.
    void cleanUpOffReadsNoCleanUpKey()
    {
        DictationRig &rig = *m_rig;
        FakeKeyring &fake = *rig.platform.keychain;
        rig.platform.whisperEngine->setResults({QStringLiteral("hello on device")});
        placeWhisperModel();
        fake.lock();
        rig.make();
        Preferences &preferences = rig.state().preferences();
        preferences.setInstantPipelineEnabled(false);
        preferences.setSttProvider(STTProvider::whisperLocal);
        preferences.setCleanerEngine(CleanupEngine::grok);
        preferences.setCleanupLevel(CleanupLevel::off);
        dictate();
        QVERIFY2(rig.waitForOutcome(DictationStateKind::success), qPrintable(rig.state().errorMessage()));
        QTRY_COMPARE(rig.pasted, QStringList{QStringLiteral("hello on device")});
        QCOMPARE(fake.promptsRaised(), 0);
        QVERIFY(rig.requestsTo("/v1/chat/completions").isEmpty());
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
