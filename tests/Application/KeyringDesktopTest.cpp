// The app over the session's real keyring (gnome-keyring, and its prompter on the display):
// - every read the app makes as it starts, all at once in a fresh process (the sign-in restore,
//   the status, a take's key and the cloud token of a take), fifty times: each answers within its
//   bound, with what the keyring holds;
// - a take whose clean-up key is in a locked keyring, with the unlock prompt holding the focus as
//   the wait ends, types nothing into it (nor into a password field): the text is on the clipboard
//   and the take says so; a plain field gets it, also after the accessibility bus went away while
//   a password field had the focus;
// - with the real paste (clipboard and XTest): another program's prompt holding the keyboard while
//   the editor is the active window gets nothing, nor does the editor; a prompt the take raised
//   and the user answered lets the take paste into the editor.
// Runs under scripts/desktop-session.

#include "App/AppState.h"
#include "App/ProviderFactory.h"
#include "Application/AppRoot.h"
#include "Auth/AuthSession.h"
#include "Auth/AuthTokens.h"
#include "Platform/AtSpi/AtSpiFocusedTextReader.h"
#include "Platform/Clipboard/SystemPasteboard.h"
#include "Platform/Linux/PasteBackends.h"
#include "Platform/Secret/SecretServiceChangeWatch.h"
#include "Platform/Secret/SecretServiceKeychainStore.h"
#include "App/ProviderReadinessWatch.h"
#include "Support/AppPaths.h"
#include "Support/KeychainStore.h"
#include "testlib/AccessibilityBusSession.h"
#include "testlib/AtSpiTree.h"
#include "testlib/DesktopCommands.h"
#include "testlib/DictationRig.h"
#include "testlib/SideKeyring.h"
#include "testlib/TextWindowProcess.h"
#include "testlib/WhisperModelFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <future>
#include <thread>

using namespace murvane;
using namespace murvane::test;
using namespace std::chrono_literals;

namespace {

constexpr char childVariable[] = "MURVANE_KEYRING_BURST_CHILD";
constexpr int starts = 50;
// Each read's bound in the child: what the app gives a take waiting on a prompt, and more than the
// store gives a read that needs no answer from anyone.
constexpr auto bound = 15s;

const QByteArray storedToken = "burst-access-token";
const QByteArray storedKey = "burst-deepgram-key";

// The app's own desktop backends for a take's paste: the clipboard, XTest keys into the focused
// window, and what the display says of the focus and the keyboard.
void useRealPaste(PlatformBackends &backends)
{
    backends.keychainStore = [] { return std::make_shared<SecretServiceKeychainStore>(); };
    backends.keyringWatch = [] { return std::make_shared<SecretServiceChangeWatch>(); };
    backends.focusedTextReader = [] { return std::make_shared<AtSpiFocusedTextReader>(); };
    backends.frontmostApplications = [] { return PasteBackends::makeFrontmostApplicationSource(); };
    backends.keyboardHolders = [] { return PasteBackends::makeKeyboardHolders(); };
    backends.pasteboard = [] { return std::make_shared<SystemPasteboard>(); };
    backends.pasteKeyPoster = [] { return PasteBackends::makeKeyPoster(std::make_shared<XTestPostedKeys>()); };
}

// The password field of the prompter's window, as a screen reader reads it (the confirmation
// field beside it is hidden).
std::optional<AtSpiNode> promptPasswordField()
{
    for (const AtSpiNode &node : readApplication(QStringLiteral("gcr-prompter")))
        if (node.role == ATSPI_ROLE_PASSWORD_TEXT && node.isShown())
            return node;
    return std::nullopt;
}

// The unlock prompt's window once it shows, waited for with the event loop turning (the app runs
// on this thread); empty when none shows.
QString promptWindowShown()
{
    QProcess search;
    search.start(QStringLiteral("xdotool"), {"search", "--sync", "--onlyvisible", "--class", "gcr-prompter"});
    if (!QTest::qWaitFor([&search] { return search.state() == QProcess::NotRunning; }, 20000)) {
        test::stopProcess(search);
        return {};
    }
    return QString::fromUtf8(search.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0);
}

// The X window (as xdotool prints it) of the process `pid`.
QString windowOf(qint64 pid)
{
    return runCommand(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--pid", QString::number(pid)})
        .value_or(QString())
        .section(QLatin1Char('\n'), 0, 0);
}

void writeSettings(const QJsonObject &values)
{
    QDir().mkpath(QFileInfo(AppPaths::settingsFilePath()).absolutePath());
    QFile settings(AppPaths::settingsFilePath());
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write(QJsonDocument(values).toJson());
}

} // namespace

class KeyringDesktopTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AccessibilityBusSession> m_accessibility;

private slots:
    void cleanupTestCase() { m_accessibility.reset(); }

    void initTestCase()
    {
        if (!qEnvironmentVariableIsSet("MURVANE_DESKTOP_SESSION"))
            QSKIP("Needs a display and a keyring: run under scripts/desktop-session");
        if (qEnvironmentVariable("MURVANE_TEST_SECRET_SERVICE") != QLatin1String("1"))
            QFAIL("the desktop session has no unlocked Secret Service");
    }

    // Fifty fresh starts, each making every read at the same moment on the shared service.
    void startReadsAllAtOnce()
    {
        if (qEnvironmentVariableIsSet(childVariable))
            QSKIP("the parent's half");
        SecretServiceKeychainStore store;
        AuthTokens tokens;
        tokens.accessToken = QString::fromUtf8(storedToken);
        tokens.refreshToken = QStringLiteral("burst-refresh");
        tokens.expiresAt = QDateTime::currentDateTimeUtc().addDays(1);
        tokens.userID = QStringLiteral("burst-user");
        const auto forget = [&store] {
            for (const QString &account : {KeychainAccounts::qorCloudSession, KeychainAccounts::qorCloudToken,
                                           KeychainAccounts::deepgramApiKey})
                (void)store.remove(KeychainAccounts::service, account);
        };
        const auto cleanUp = qScopeGuard(forget);
        QVERIFY(store.set(tokens.toStoredJson(), KeychainAccounts::service, KeychainAccounts::qorCloudSession));
        QVERIFY(store.set(storedToken, KeychainAccounts::service, KeychainAccounts::qorCloudToken));
        QVERIFY(store.set(storedKey, KeychainAccounts::service, KeychainAccounts::deepgramApiKey));

        qint64 slowest = 0;
        for (int start = 1; start <= starts; ++start) {
            QProcess child;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QString::fromLatin1(childVariable), QStringLiteral("1"));
            child.setProcessEnvironment(environment);
            child.setProcessChannelMode(QProcess::MergedChannels);
            QElapsedTimer clock;
            clock.start();
            child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("childReadsAllAtOnce")});
            QVERIFY(child.waitForStarted(10000));
            // Every read is bounded: the child as a whole is too.
            const bool ended = child.waitForFinished(int(std::chrono::milliseconds(bound * 3).count()));
            if (!ended)
                test::stopProcess(child);
            const QByteArray output = child.readAll();
            QVERIFY2(ended, qPrintable(QStringLiteral("start %1 did not end: %2").arg(start).arg(QString::fromUtf8(output))));
            QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0
                         && output.contains("PASS   : KeyringDesktopTest::childReadsAllAtOnce()"),
                     qPrintable(QStringLiteral("start %1: %2").arg(start).arg(QString::fromUtf8(output))));
            slowest = std::max(slowest, clock.elapsed());
        }
        qInfo("%d starts, the slowest child ended after %lld ms", starts, slowest);
    }

    void childReadsAllAtOnce()
    {
        if (!qEnvironmentVariableIsSet(childVariable))
            QSKIP("Runs only as the child of startReadsAllAtOnce");
        DictationRig rig;
        writeSettings({{"sttProvider", "deepgram"},
                       {"supabaseURL", rig.server.url(QStringLiteral("/auth")).toString()},
                       {"supabasePublishableKey", "publishable-test-key"}});
        rig.keychainStore = std::make_shared<SecretServiceKeychainStore>();
        ProviderServices services;
        services.keychain = rig.keychainStore;
        services.unlockWait = bound;
        const ProviderFactory factory(services);

        // A take's key and the stored token of a cloud take, read on workers the moment the app
        // starts (the restore, and the status's read, start with it).
        std::promise<void> go;
        std::shared_future<void> started = go.get_future().share();
        using Read = std::pair<Result<QString, KeyringReadError>, qint64>;
        const auto takeRead = [&factory, started](const QString &account) {
            return std::async(std::launch::async, [&factory, started, account] {
                started.wait();
                QElapsedTimer clock;
                clock.start();
                Result<QString, KeyringReadError> read = factory.takeSecret(account, 1);
                return Read{std::move(read), clock.elapsed()};
            });
        };
        std::future<Read> key = takeRead(KeychainAccounts::deepgramApiKey);
        std::future<Read> token = takeRead(KeychainAccounts::qorCloudToken);

        QElapsedTimer clock;
        clock.start();
        rig.root = std::make_unique<AppRoot>(rig.backends(), rig.options());
        QSignalSpy opened(rig.root.get(), &AppRoot::keyringOpened);
        QSignalSpy checked(&rig.root->providerReadiness(), &ProviderReadinessWatch::checked);
        rig.root->start();
        go.set_value();

        const int limit = int(std::chrono::milliseconds(bound).count());
        QVERIFY2(opened.count() > 0 || opened.wait(limit), "the sign-in restore did not answer in time");
        const qint64 restoreMs = clock.elapsed();
        QCOMPARE(opened.first().first().toBool(), true);
        QVERIFY(rig.state().auth().isSignedIn());
        QCOMPARE(rig.state().auth().tokens()->accessToken, QString::fromUtf8(storedToken));
        QVERIFY2(checked.count() > 0 || checked.wait(limit), "the status's read did not answer in time");
        const qint64 statusMs = clock.elapsed();
        QVERIFY(rig.state().providerReadiness().ready());
        for (std::future<Read> *read : {&key, &token})
            QVERIFY2(read->wait_for(bound) == std::future_status::ready, "a take's read did not answer in time");
        const Read keyRead = key.get();
        const Read tokenRead = token.get();
        QVERIFY(keyRead.first);
        QCOMPARE(keyRead.first.value(), QString::fromUtf8(storedKey));
        QVERIFY(tokenRead.first);
        QCOMPARE(tokenRead.first.value(), QString::fromUtf8(storedToken));
        qInfo("restore %lld ms, status %lld ms, take's key %lld ms, cloud token %lld ms", restoreMs, statusMs,
              keyRead.second, tokenRead.second);
    }

    // Another program's unlock prompt (secret-tool over a locked keyring) holds the keyboard while
    // the editor becomes the active window, by a program's request or as a new window the window
    // manager focuses: the take types nothing into the prompt's password field nor into the editor,
    // and says why. With no prompt the same take pastes into the editor.
    void aPromptHoldingTheKeyboardGetsNothing_data()
    {
        QTest::addColumn<QString>("editor"); // how the editor becomes the active window
        QTest::addColumn<bool>("prompt");
        QTest::newRow("the editor made active by a request") << "request" << true;
        QTest::newRow("the editor a newly mapped window") << "new window" << true;
        QTest::newRow("no prompt") << "request" << false;
    }

    void aPromptHoldingTheKeyboardGetsNothing()
    {
        QFETCH(QString, editor);
        QFETCH(bool, prompt);
        if (qEnvironmentVariableIsSet(childVariable))
            QSKIP("the parent's half");
        if (TextWindowProcess::program().isEmpty())
            QSKIP("MURVANE_TEXT_WINDOW is not set (run through ctest)");
        startAccessibility();
        const QString other = QStringLiteral("another-program-%1").arg(QCoreApplication::applicationPid());
        SideKeyring side(other);
        QVERIFY2(side.isValid(), qPrintable(side.error()));
        QVERIFY2(side.addItem(other, QStringLiteral("login"), "other-secret"), qPrintable(side.error()));
        QVERIFY2(side.lock(), qPrintable(side.error()));

        DictationRig rig;
        const auto dumpLog = qScopeGuard([&rig] {
            if (QTest::currentTestFailed()) {
                for (const auto &entry : rig.platform.logSink->entries())
                    qInfo().noquote() << entry.category << entry.message;
            }
        });
        placeWhisperModel();
        rig.platform.whisperEngine->setResults({QStringLiteral("hello on device")});
        PlatformBackends backends = rig.backends();
        useRealPaste(backends);
        rig.root = std::make_unique<AppRoot>(std::move(backends), rig.options());
        rig.root->start();
        rig.configure();
        rig.state().preferences().setSttProvider(STTProvider::whisperLocal);

        QProcessEnvironment environment;
        environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        TextWindowProcess window;
        if (editor == QLatin1String("request"))
            QVERIFY(window.start({}, environment));
        QProcess lookup;
        const auto endLookup = qScopeGuard([&lookup] {
            // A prompt left up would take the next row's keys.
            if (lookup.state() == QProcess::Running)
                (void)test::runCommand(QStringLiteral("xdotool"), {"key", "Escape"});
            test::stopProcess(lookup);
        });
        std::optional<AtSpiNode> passwordField;
        if (prompt) {
            lookup.start(QStringLiteral("secret-tool"), {"lookup", "service", other, "account", "login"});
            QVERIFY2(!promptWindowShown().isEmpty(), "no unlock prompt appeared");
            QTRY_VERIFY_WITH_TIMEOUT((passwordField = promptPasswordField()).has_value(), 10000);
        }
        if (editor == QLatin1String("new window"))
            QVERIFY(window.start({}, environment)); // its "ready" comes once it is active
        else
            QVERIFY(test::activateWindow(windowOf(window.pid()))); // a pager's _NET_ACTIVE_WINDOW request
        QCOMPARE(test::activeWindow(), windowOf(window.pid()));

        QVERIFY(rig.pressKey());
        rig.speak(1.0, 0.1);
        rig.releaseKey();
        if (!prompt) {
            QVERIFY2(rig.waitForOutcome(DictationStateKind::success, 20000), qPrintable(rig.state().errorMessage()));
            QVERIFY(window.waitForLine(QStringLiteral("chord ctrl+v"), 10000));
            QTRY_COMPARE(window.fieldText(), QStringLiteral("hello on device"));
            return;
        }
        QVERIFY2(rig.waitForOutcome(DictationStateKind::error, 20000), qPrintable(rig.state().errorMessage()));
        const QString message = rig.state().errorMessage();
        QVERIFY2(message.contains(QLatin1String("a password prompt holds the keyboard")), qPrintable(message));
        // Nothing arrives later either.
        QTest::qWait(500);
        QVERIFY2(!window.lines().contains(QStringLiteral("chord ctrl+v")), qPrintable(window.lines().join(u'|')));
        QCOMPARE(window.fieldText(), QString());
        QCOMPARE(readText(*passwordField), QString());
        QCOMPARE(lookup.state(), QProcess::Running);
        // The prompt is the user's: cancelled, it lets the keyboard go.
        QVERIFY(test::runCommand(QStringLiteral("xdotool"), {"key", "Escape"}));
        QTRY_COMPARE_WITH_TIMEOUT(lookup.state(), QProcess::NotRunning, 10000);
    }

    // The take's clean-up key is in a locked keyring: the take raises the prompt, the user answers
    // it with the editor behind, and the text lands in the editor.
    void anAnsweredPromptLetsTheTakePaste()
    {
        if (qEnvironmentVariableIsSet(childVariable))
            QSKIP("the parent's half");
        if (TextWindowProcess::program().isEmpty())
            QSKIP("MURVANE_TEXT_WINDOW is not set (run through ctest)");
        startAccessibility();
        DictationRig rig;
        const auto dumpLog = qScopeGuard([&rig] {
            if (QTest::currentTestFailed()) {
                for (const auto &entry : rig.platform.logSink->entries())
                    qInfo().noquote() << entry.category << entry.message;
            }
        });
        placeWhisperModel();
        rig.platform.whisperEngine->setResults({QStringLiteral("hello on device")});
        rig.reply("/v1/chat/completions", ScriptedReply::chatCompletion(QStringLiteral("Hello on device.")));
        const QString service = KeychainAccounts::service;
        SecretServiceKeychainStore store;
        (void)store.remove(service, KeychainAccounts::xaiApiKey);
        const auto forget = qScopeGuard([&store, service] { (void)store.remove(service, KeychainAccounts::xaiApiKey); });
        SideKeyring side(QStringLiteral("murvane-answered-%1").arg(QCoreApplication::applicationPid()));
        QVERIFY2(side.isValid(), qPrintable(side.error()));
        QVERIFY2(side.addItem(service, KeychainAccounts::xaiApiKey, "xai-key"), qPrintable(side.error()));
        QVERIFY2(side.lock(), qPrintable(side.error()));

        QProcessEnvironment environment;
        environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        TextWindowProcess window;
        QVERIFY(window.start({}, environment));
        PlatformBackends backends = rig.backends();
        useRealPaste(backends);
        AppRoot::Options options = rig.options();
        options.keyringUnlockWait = 30s;
        rig.root = std::make_unique<AppRoot>(std::move(backends), options);
        rig.root->start();
        rig.configure();
        Preferences &preferences = rig.state().preferences();
        preferences.setSttProvider(STTProvider::whisperLocal);
        preferences.setCleanerEngine(CleanupEngine::grok);
        preferences.setCleanupLevel(CleanupLevel::light);

        QVERIFY(rig.pressKey());
        rig.speak(1.0, 0.1);
        rig.releaseKey();
        QVERIFY2(!promptWindowShown().isEmpty(), "no unlock prompt appeared");
        std::optional<AtSpiNode> passwordField;
        QTRY_VERIFY_WITH_TIMEOUT((passwordField = promptPasswordField()).has_value(), 10000);
        // The user types the password (the prompt's grab takes the keys) and confirms.
        QVERIFY(test::typeText(QStringLiteral("side-keyring-password")));
        QTRY_COMPARE_WITH_TIMEOUT(readText(*passwordField).size(), qsizetype(21), 10000);
        QVERIFY(test::runCommand(QStringLiteral("xdotool"), {"key", "Return"}));

        QVERIFY2(rig.waitForOutcome(DictationStateKind::success, 20000), qPrintable(rig.state().errorMessage()));
        QTRY_COMPARE(window.fieldText(), QStringLiteral("Hello on device."));
    }

    // The take's text is kept from wherever a secret is typed: the keyring's own prompt, raised by
    // the take's clean-up key and focused when the wait for it ends, or a password field. A plain
    // field gets it, also one the user moved to from a password field after the accessibility bus
    // went away (no focus event tells of it any more).
    void nothingIsTypedWhereASecretGoes_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<bool>("pasted");
        QTest::addColumn<bool>("busGone");
        QTest::newRow("the unlock prompt") << "prompt" << false << false;
        QTest::newRow("a password field") << "secret" << false << false;
        QTest::newRow("a plain field") << "field" << true << false;
        // Last of the whole test: the accessibility thread is the process's, and it stays without a
        // bus (the prompt rows read the prompt over it).
        QTest::newRow("a plain field after a password field, the bus gone between")
            << "field" << true << true;
    }

    void nothingIsTypedWhereASecretGoes()
    {
        QFETCH(QString, focus);
        QFETCH(bool, pasted);
        QFETCH(bool, busGone);
        if (qEnvironmentVariableIsSet(childVariable))
            QSKIP("the parent's half");
        if (TextWindowProcess::program().isEmpty())
            QSKIP("MURVANE_TEXT_WINDOW is not set (run through ctest)");
        startAccessibility();

        DictationRig rig;
        const auto dumpLog = qScopeGuard([&rig] {
            if (QTest::currentTestFailed()) {
                for (const auto &entry : rig.platform.logSink->entries())
                    qInfo().noquote() << entry.category << entry.message;
            }
        });
        placeWhisperModel();
        rig.platform.whisperEngine->setResults({QStringLiteral("hello on device")});
        rig.reply("/v1/chat/completions", ScriptedReply::chatCompletion(QStringLiteral("Hello on device.")));
        // The clean-up key in a keyring of its own, locked: reading it raises the real prompt.
        const QString service = KeychainAccounts::service;
        SecretServiceKeychainStore store;
        (void)store.remove(service, KeychainAccounts::xaiApiKey);
        // After the side keyring has gone (its locked item would raise a prompt).
        const auto forget = qScopeGuard([&store, service] { (void)store.remove(service, KeychainAccounts::xaiApiKey); });
        SideKeyring side(QStringLiteral("murvane-cleanup-%1").arg(QCoreApplication::applicationPid()));
        QVERIFY2(side.isValid(), qPrintable(side.error()));
        const bool prompt = focus == QLatin1String("prompt");
        if (prompt) {
            QVERIFY2(side.addItem(service, KeychainAccounts::xaiApiKey, "xai-key"), qPrintable(side.error()));
            QVERIFY2(side.lock(), qPrintable(side.error()));
        } else {
            QVERIFY(store.set("xai-key", service, KeychainAccounts::xaiApiKey));
        }

        QProcessEnvironment environment;
        environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        TextWindowProcess window;
        QVERIFY(window.start({}, environment));

        PlatformBackends backends = rig.backends();
        backends.keychainStore = [] { return std::make_shared<SecretServiceKeychainStore>(); };
        backends.keyringWatch = [] { return std::make_shared<SecretServiceChangeWatch>(); };
        backends.focusedTextReader = [] { return std::make_shared<AtSpiFocusedTextReader>(); };
        backends.frontmostApplications = [] { return PasteBackends::makeFrontmostApplicationSource(); };
        AppRoot::Options options = rig.options();
        options.keyringUnlockWait = 3s;
        rig.root = std::make_unique<AppRoot>(std::move(backends), options);
        rig.root->start();
        rig.configure();
        Preferences &preferences = rig.state().preferences();
        preferences.setSttProvider(STTProvider::whisperLocal);
        preferences.setCleanerEngine(CleanupEngine::grok);
        preferences.setCleanupLevel(CleanupLevel::light);
        if (busGone) {
            // The password field has the focus, as the reader heard; then the bus dies, and the
            // user moves to the plain field.
            AtSpiFocusedTextReader reader;
            window.send(QStringLiteral("focus"), QStringLiteral("secret"));
            QTRY_VERIFY_WITH_TIMEOUT(reader.isPasswordFocused(window.pid()), 10000);
            QVERIFY(AccessibilityBusSession::killBus());
            QTRY_VERIFY_WITH_TIMEOUT(!reader.isListening(), 10000);
            QVERIFY(!reader.isPasswordFocused(window.pid()));
        }
        if (!prompt) {
            window.send(QStringLiteral("focus"), focus);
            QVERIFY(window.waitForLine(QStringLiteral("focus ") + focus));
            // The focus event has reached the reader.
            QTest::qWait(500);

        }

        QVERIFY(rig.pressKey());
        rig.speak(1.0, 0.1);
        rig.releaseKey();
        if (prompt) {
            // The take reads its clean-up key: the prompt comes up, and the user looks at it.
            const QString promptWindow = promptWindowShown();
            QVERIFY2(!promptWindow.isEmpty(), "no unlock prompt appeared");
            QVERIFY(test::runCommand(QStringLiteral("xdotool"), {"windowactivate", "--sync", promptWindow}));
        }
        const auto outcome = pasted ? DictationStateKind::success : DictationStateKind::error;
        QVERIFY2(rig.waitForOutcome(outcome, 20000), qPrintable(rig.state().errorMessage()));
        if (pasted) {
            QTRY_COMPARE(rig.pasted, QStringList{QStringLiteral("Hello on device.")});
            return;
        }
        const QString message = rig.state().errorMessage();
        QVERIFY2(message.startsWith(QLatin1String("Not typed")) && message.contains(QLatin1String("on the clipboard")),
                 qPrintable(message));
        // No paste keys went anywhere; the text waits on the clipboard.
        QTest::qWait(500);
        QCOMPARE(rig.platform.keyPoster->chords, 0);
        QCOMPARE(rig.platform.pasteboard->text(), prompt ? QStringLiteral("hello on device") : QStringLiteral("Hello on device."));
        QVERIFY(!window.lines().contains(QStringLiteral("chord ctrl+v")));
        if (prompt) {
            // The prompt stays the user's, who dismisses it now.
            QVERIFY(rig.state().preferences().cleanupLevel() == CleanupLevel::light);
            const auto promptWindow = test::runCommand(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--class", "gcr-prompter"});
            QVERIFY2(promptWindow, "the unlock prompt went away");
            QVERIFY(test::runCommand(QStringLiteral("xdotool"), {"windowactivate", "--sync", promptWindow->section(QLatin1Char('\n'), 0, 0)}));
            QVERIFY(test::runCommand(QStringLiteral("xdotool"), {"key", "Escape"}));
            QTRY_COMPARE_WITH_TIMEOUT(rig.root->keychain().store->openPrompts(), 0, 5000);
        }
    }

private:
    // One accessibility bus for the whole test: the reader's thread stays on the first.
    void startAccessibility()
    {
        if (m_accessibility)
            return;
        m_accessibility = std::make_unique<AccessibilityBusSession>();
        if (!m_accessibility->start())
            QFAIL(qPrintable(m_accessibility->error()));
    }
};

int main(int argc, char *argv[])
{
    // The build runs every test offscreen; the paste rows need the display's own clipboard.
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    KeyringDesktopTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "KeyringDesktopTest.moc"
