// The app over a gnome-keyring of the test's own (on a private session bus, with its prompter on
// the display), which the test starts locked, restarts and ends under the running app:
// - a login start with the stored session in the locked login keyring raises no prompt while the
//   user types into a terminal (every key lands there) and says the keyring is locked; the first
//   take then raises the one prompt and goes through once it is answered;
// - the daemon replaced under the running app (locked, or unlocked), or ended with the app's
//   prompt up: the status follows and the next take goes through (or raises a new prompt).
// Runs under scripts/desktop-session.

#include "App/AppState.h"
#include "App/LiveCaption.h"
#include "App/ProviderReadinessWatch.h"
#include "Application/AppRoot.h"
#include "Auth/AuthSession.h"
#include "Auth/AuthTokens.h"
#include "Platform/Secret/SecretServiceChangeWatch.h"
#include "Platform/Secret/SecretServiceKeychainStore.h"
#include "Support/AppPaths.h"
#include "Support/AppVersion.h"
#include "Support/KeychainStore.h"
#include "testlib/AppExecutable.h"
#include "testlib/DesktopCommands.h"
#include "testlib/DictationRig.h"
#include "testlib/PrivateKeyring.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace murvane;
using namespace murvane::test;
using namespace std::chrono_literals;

namespace {

const QString locked = QStringLiteral("Can't transcribe · the keyring is locked");
const QString ready = QStringLiteral("Ready · hold left Alt");

ScriptedReply deepgramReply(const QByteArray &text)
{
    return ScriptedReply::json(R"({"results":{"channels":[{"alternatives":[{"transcript":")" + text + R"("}]}]}})");
}

bool writeSettings(const QJsonObject &values)
{
    QDir().mkpath(QFileInfo(AppPaths::settingsFilePath()).absolutePath());
    QFile settings(AppPaths::settingsFilePath());
    return settings.open(QIODevice::WriteOnly) && settings.write(QJsonDocument(values).toJson()) > 0;
}

// The prompter's windows on the display.
QStringList promptWindows()
{
    return runCommand(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--class", "gcr-prompter"})
        .value_or(QString())
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Waits (the app's loop turning) for the unlock prompt and answers it with the password, as the
// user does.
QString answerThePrompt(bool unlock)
{
    if (!QTest::qWaitFor([] { return !promptWindows().isEmpty(); }, 20000))
        return QStringLiteral("no unlock prompt appeared");
    const QString window = promptWindows().constFirst();
    if (!activateWindow(window))
        return QStringLiteral("the prompt did not take the focus");
    // The prompt ignores synthetic key events: typed through XTEST, as xdotool does.
    if (unlock && !typeText(QString::fromLatin1(PrivateKeyring::password), 20))
        return QStringLiteral("could not type into the prompt");
    if (!runCommand(QStringLiteral("xdotool"), {"key", unlock ? "Return" : "Escape"}))
        return QStringLiteral("could not answer the prompt");
    return {};
}

AuthTokens storedTokens()
{
    AuthTokens tokens;
    tokens.accessToken = QStringLiteral("private-access-token");
    tokens.refreshToken = QStringLiteral("private-refresh");
    tokens.expiresAt = QDateTime::currentDateTimeUtc().addDays(1);
    tokens.userID = QStringLiteral("private-user");
    return tokens;
}

} // namespace

class KeyringRestartDesktopTest : public QObject {
    Q_OBJECT

    std::unique_ptr<PrivateKeyring> m_keyring;

    // The app in this process over the private keyring.
    void make(DictationRig &rig, bool autostart)
    {
        PlatformBackends backends = rig.backends();
        backends.keychainStore = [] { return std::make_shared<SecretServiceKeychainStore>(); };
        backends.keyringWatch = [] { return std::make_shared<SecretServiceChangeWatch>(); };
        AppRoot::Options options = rig.options();
        options.autostart = autostart;
        options.keyringUnlockWait = 20s;
        rig.root = std::make_unique<AppRoot>(std::move(backends), options);
        rig.root->start();
        rig.configure();
        Preferences &preferences = rig.state().preferences();
        preferences.setInstantPipelineEnabled(false);
        preferences.setTranscriptionEngine(TranscriptionEngine::batch);
    }

    static void dictate(DictationRig &rig)
    {
        QVERIFY(rig.pressKey());
        rig.speak(1.0, 0.1);
        rig.releaseKey();
    }

    static QString status(const DictationRig &rig) { return captionsLiveCaption(rig.state()).statusLine; }

private slots:
    void initTestCase()
    {
        if (!qEnvironmentVariableIsSet("MURVANE_DESKTOP_SESSION"))
            QSKIP("Needs a display: run under scripts/desktop-session");
        // Before anything in this process joins a session bus.
        m_keyring = std::make_unique<PrivateKeyring>();
        QVERIFY2(m_keyring->start(), qPrintable(m_keyring->error()));
        m_keyring->use();
    }

    void cleanupTestCase() { m_keyring.reset(); }

    // The daemon is unlocked again for the next case, with none of this one's items.
    void cleanup()
    {
        if (!m_keyring)
            return;
        QVERIFY(m_keyring->endDaemon(SIGTERM));
        QVERIFY2(m_keyring->startDaemon(true), qPrintable(m_keyring->error()));
        SecretServiceKeychainStore store;
        for (const QString &account : {KeychainAccounts::qorCloudSession, KeychainAccounts::qorCloudToken,
                                       KeychainAccounts::deepgramApiKey})
            (void)store.remove(KeychainAccounts::service, account);
        QTRY_VERIFY_WITH_TIMEOUT(promptWindows().isEmpty(), 10000);
    }

    // `murvane --autostart` with the signed-in session in the locked login keyring, while the user
    // types into a terminal: every key lands there, no prompt comes, and the status says locked.
    // The first take (here, the app in this process started the same way) raises one prompt.
    void aLoginStartLeavesTheKeyboardAlone()
    {
        const QString executable = test::executable();
        QVERIFY2(QFileInfo(executable).isExecutable(), "MURVANE_EXECUTABLE is not set");
        DictationRig rig;
        rig.reply("/v1/dictate", ScriptedReply::json("{\"text\":\"hello from the cloud\"}"));
        {
            SecretServiceKeychainStore store;
            const AuthTokens tokens = storedTokens();
            QVERIFY(store.set(tokens.toStoredJson(), KeychainAccounts::service, KeychainAccounts::qorCloudSession));
            QVERIFY(store.set(tokens.accessToken.toUtf8(), KeychainAccounts::service, KeychainAccounts::qorCloudToken));
        }
        QVERIFY(m_keyring->endDaemon(SIGTERM));
        QVERIFY2(m_keyring->startDaemon(false), qPrintable(m_keyring->error()));
        QVERIFY(writeSettings({{"launchAtLogin", false},
                               {"lastRunAppVersion", AppVersion::current()},
                               {"supabaseURL", rig.server.url(QStringLiteral("/auth")).toString()},
                               {"supabasePublishableKey", "publishable-test-key"}}));

        // The user's terminal, its input written to a file as it arrives.
        QTemporaryDir folder;
        const QString typedPath = folder.filePath(QStringLiteral("typed"));
        QProcess xterm;
        xterm.start(QStringLiteral("xterm"), {"-title", "murvane-login-xterm", "-e", "sh", "-c",
                                              "stty -icanon -echo; cat > \"$0\"", typedPath});
        QVERIFY(xterm.waitForStarted(5000));
        const auto stopXterm = qScopeGuard([&xterm] { stopProcess(xterm); });
        const QString terminal = runCommand(QStringLiteral("xdotool"), {"search", "--sync", "--name", "murvane-login-xterm"})
                                     .value_or(QString())
                                     .section(QLatin1Char('\n'), 0, 0);
        QVERIFY2(!terminal.isEmpty() && activateWindow(terminal), "the terminal did not take the focus");

        QString typed;
        for (int i = 0; i < 100; ++i)
            typed.append(QChar(u'a' + i % 26));
        QProcess typing;
        typing.start(QStringLiteral("xdotool"), {"type", "--delay", "40", typed});
        QVERIFY(typing.waitForStarted(5000));
        QTemporaryDir runtime;
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        QProcess app;
        app.setProgram(executable);
        app.setArguments({QStringLiteral("--autostart")});
        app.setProcessEnvironment(environment);
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        QTest::qWait(300);
        app.start();
        QVERIFY(app.waitForStarted(5000));
        const auto stopApp = qScopeGuard([&app] { stopProcess(app); });
        QVERIFY(typing.waitForFinished(30000));
        const QString lockedLine = QStringLiteral("provider readiness: the keyring is locked");
        QVERIFY2(QTest::qWaitFor([&] { return appLog().contains(lockedLine); }, 20000),
                 qPrintable(QStringLiteral("the status never said locked; the log:\n") + appLog()));
        // Past the moment a prompt came before.
        QTest::qWait(3000);
        QVERIFY(promptWindows().isEmpty());
        QVERIFY2(QTest::qWaitFor([&] {
                     QFile file(typedPath);
                     return file.open(QIODevice::ReadOnly) && file.readAll() == typed.toLatin1();
                 }, 5000),
                 "not every key reached the terminal");
        stopProcess(app);

        // Started the same way in this process, the app's first take asks for the session: one
        // prompt, answered, and the take goes through.
        make(rig, true);
        QTRY_COMPARE_WITH_TIMEOUT(status(rig), locked, 10000);
        QVERIFY(promptWindows().isEmpty());
        QVERIFY(rig.state().auth().isSessionLocked());
        dictate(rig);
        QCOMPARE(answerThePrompt(true), QString());
        QVERIFY2(rig.waitForOutcome(DictationStateKind::success, 30000), qPrintable(rig.state().errorMessage()));
        QTRY_COMPARE(rig.pasted, QStringList{QStringLiteral("hello from the cloud")});
        QVERIFY(rig.state().auth().isSignedIn());
        QCOMPARE(rig.root->keychain().store->openPrompts(), 0);
    }

    // The daemon goes under the running app and D-Bus has another: the status follows, and the
    // next take goes through (through the new daemon's prompt where it is locked). A daemon that
    // ends with the app's prompt up takes the prompt with it: nothing stays counted as open, and
    // the next take goes through or raises a prompt of the new daemon.
    void aRestartedKeyringLosesNoTake_data()
    {
        QTest::addColumn<bool>("promptUp");      // the daemon ends while a take waits on its prompt
        QTest::addColumn<bool>("unlockedAfter"); // the new daemon's login keyring
        QTest::newRow("replaced, locked, unlocked in the prompt") << false << false;
        QTest::newRow("replaced, unlocked") << false << true;
        QTest::newRow("ended with the prompt up, unlocked after") << true << true;
        QTest::newRow("ended with the prompt up, locked after") << true << false;
    }

    void aRestartedKeyringLosesNoTake()
    {
        QFETCH(bool, promptUp);
        QFETCH(bool, unlockedAfter);
        DictationRig rig;
        const auto dumpLog = qScopeGuard([&rig] {
            if (QTest::currentTestFailed()) {
                qInfo().noquote() << appLog();
                for (const auto &entry : rig.platform.logSink->entries())
                    qInfo().noquote() << entry.category << entry.message;
            }
        });
        rig.reply("/v1/listen", deepgramReply("hello from deepgram"));
        {
            SecretServiceKeychainStore store;
            QVERIFY(store.set("private-deepgram-key", KeychainAccounts::service, KeychainAccounts::deepgramApiKey));
        }
        if (promptUp) {
            QVERIFY(m_keyring->endDaemon(SIGTERM));
            QVERIFY2(m_keyring->startDaemon(false), qPrintable(m_keyring->error()));
        }
        make(rig, false);
        rig.state().preferences().setSttProvider(STTProvider::deepgram);
        QTRY_COMPARE_WITH_TIMEOUT(status(rig), promptUp ? locked : ready, 10000);
        KeychainStore &store = *rig.root->keychain().store;

        if (promptUp) {
            dictate(rig);
            QVERIFY(QTest::qWaitFor([] { return !promptWindows().isEmpty(); }, 20000));
            QTRY_COMPARE(store.openPrompts(), 1);
            // The daemon crashes (as gnome-keyring 42 does when asked to dismiss a prompt).
            QVERIFY(m_keyring->endDaemon(SIGKILL));
            QTRY_COMPARE_WITH_TIMEOUT(store.openPrompts(), 0, 5000);
            QVERIFY(rig.waitForOutcome(DictationStateKind::error, 30000));
            QVERIFY(rig.waitForOutcome(DictationStateKind::idle, 5000));
        } else {
            QVERIFY(m_keyring->endDaemon(SIGKILL));
        }
        QVERIFY2(m_keyring->startDaemon(unlockedAfter), qPrintable(m_keyring->error()));
        QElapsedTimer clock;
        clock.start();
        const QString after = unlockedAfter ? ready : locked;
        // Never "does not answer" meanwhile.
        QStringList seen;
        QVERIFY(QTest::qWaitFor([&] {
            if (!seen.contains(status(rig)))
                seen.append(status(rig));
            return status(rig) == after;
        }, 10000));
        qInfo("the status followed the new daemon in %lld ms", clock.elapsed());
        for (const QString &line : std::as_const(seen))
            QVERIFY2(!line.contains(QLatin1String("does not answer")), qPrintable(seen.join(QLatin1String(" / "))));

        dictate(rig);
        if (!unlockedAfter)
            QCOMPARE(answerThePrompt(true), QString());
        QVERIFY2(rig.waitForOutcome(DictationStateKind::success, 30000), qPrintable(rig.state().errorMessage()));
        QTRY_COMPARE(rig.pasted, QStringList{QStringLiteral("hello from deepgram")});
        QTRY_COMPARE(store.openPrompts(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(status(rig), ready, 5000);
    }
};

QTEST_MAIN(KeyringRestartDesktopTest)
#include "KeyringRestartDesktopTest.moc"
