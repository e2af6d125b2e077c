// An item in a locked keyring whose unlock prompt the user dismisses: the store reports `Locked`,
// neither "no item" nor a removal that never happened. Peeking at it raises no prompt at all. The
// Secret Service's announcements reach the change watch, and the running app's status follows a
// key stored with secret-tool. The app quits in time with the prompt up at start-up, and leaves the
// keyring running. Runs under scripts/desktop-session, where
// gnome-keyring shows its unlock prompt on the session's display and xdotool dismisses it.

#include "Platform/Secret/SecretServiceChangeWatch.h"
#include "Platform/Secret/SecretServiceKeychainStore.h"
#include "Support/AppPaths.h"
#include "Support/KeychainStore.h"
#include "testlib/AppExecutable.h"
#include "testlib/DesktopCommands.h"
#include "testlib/SideKeyring.h"
#include "testlib/TempHome.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <csignal>
#include <functional>
#include <atomic>
#include <future>
#include <memory>
#include <thread>

// GIO's D-Bus headers name struct fields "signals", which Qt defines as a macro.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

using namespace murvane;
using murvane::test::SideKeyring;
using murvane::test::waitForUnlockPrompt;

namespace {

// Waits for the unlock prompt on the display and dismisses it with Escape, as a user would. Stops
// waiting when the call returns without one.
QString dismissUnlockPrompt(const std::future<KeychainError> &outcome)
{
    const QString window = waitForUnlockPrompt(
        [&outcome] { return outcome.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    if (window.isEmpty())
        return QStringLiteral("no unlock prompt appeared");
    // The prompt ignores synthetic key events: activate it and type through XTEST.
    if (QProcess::execute(QStringLiteral("xdotool"), {"windowactivate", "--sync", window}) != 0
        || QProcess::execute(QStringLiteral("xdotool"), {"key", "Escape"}) != 0)
        return QStringLiteral("xdotool could not dismiss the prompt");
    return {};
}

// Runs a store call that blocks on the prompt. The thread is detached so a prompt that never
// shows fails the test instead of hanging it.
template <typename Call>
std::future<KeychainError> onWorker(Call call)
{
    auto promise = std::make_shared<std::promise<KeychainError>>();
    std::future<KeychainError> result = promise->get_future();
    std::thread([promise, call] { promise->set_value(call()); }).detach();
    return result;
}

// The real executable with a home of its own holding `settings`, its output on the test's.
struct AppInItsOwnHome {
    test::TempHome home;
    QTemporaryDir runtime;
    QProcess process;

    bool start(const QString &executable, const QByteArray &settings)
    {
        QDir().mkpath(QFileInfo(AppPaths::settingsFilePath()).absolutePath());
        QFile file(AppPaths::settingsFilePath());
        if (!file.open(QIODevice::WriteOnly) || file.write(settings) != settings.size())
            return false;
        file.close();
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        process.setProgram(executable);
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start();
        return process.waitForStarted(5000);
    }
    ~AppInItsOwnHome() { test::stopProcess(process); }
};

// The app's log, for a failure's message.
using test::appLog;

} // namespace

class KeychainLockedDesktopTest : public QObject {
    Q_OBJECT

private slots:
    void dismissedUnlockReportsLocked_data();
    void dismissedUnlockReportsLocked();
    void appQuitsInTimeWithThePromptUpAtStartUp();
    void peekingAtALockedItemRaisesNoPrompt();
    void aPromptGivenUpOnStaysTheUsers();
    void changesAreAnnounced();
    void theAppFollowsAKeyStoredWithSecretTool();
};

void KeychainLockedDesktopTest::dismissedUnlockReportsLocked_data()
{
    QTest::addColumn<QString>("operation");
    QTest::newRow("get") << QStringLiteral("get");
    // Removing must not claim success while the locked item stays, and so neither may set.
    QTest::newRow("remove") << QStringLiteral("remove");
    QTest::newRow("set") << QStringLiteral("set");
}

void KeychainLockedDesktopTest::dismissedUnlockReportsLocked()
{
    QFETCH(QString, operation);
    if (!qEnvironmentVariableIsSet("MURVANE_DESKTOP_SESSION"))
        QSKIP("Needs a display and a keyring: run under scripts/desktop-session");
    if (qEnvironmentVariable("MURVANE_TEST_SECRET_SERVICE") != QLatin1String("1"))
        QFAIL("the desktop session has no unlocked Secret Service");

    const QString label = QStringLiteral("murvane-locked-%1-%2").arg(QCoreApplication::applicationPid()).arg(operation);
    const QString service = QStringLiteral("org.murvane.test.") + label;
    const QString account = QStringLiteral("locked");
    const QByteArray secret("sk-locked-away");
    SideKeyring keyring(label);
    QVERIFY2(keyring.isValid(), qPrintable(keyring.error()));
    QVERIFY2(keyring.addItem(service, account, secret), qPrintable(keyring.error()));
    QVERIFY2(keyring.lock(), qPrintable(keyring.error()));

    std::future<KeychainError> outcome = onWorker([operation, service, account] {
        SecretServiceKeychainStore store;
        if (operation == QLatin1String("get")) {
            const auto got = store.get(service, account);
            return got ? KeychainError{0, QStringLiteral("read %1").arg(got.value() ? "an item" : "no item")} : got.error();
        }
        const auto done = operation == QLatin1String("set") ? store.set(QByteArray("sk-new"), service, account)
                                                            : store.remove(service, account);
        return done ? KeychainError{0, QStringLiteral("succeeded")} : done.error();
    });
    const QString dismissed = dismissUnlockPrompt(outcome);
    QVERIFY2(outcome.wait_for(std::chrono::seconds(30)) == std::future_status::ready, "the call did not return");
    const KeychainError error = outcome.get();
    QVERIFY2(dismissed.isEmpty(), qPrintable(QStringLiteral("%1 (the call: status %2, %3)").arg(dismissed).arg(error.status).arg(error.message)));
    QVERIFY2(error.status == KeychainError::Locked, qPrintable(QStringLiteral("status %1: %2").arg(error.status).arg(error.message)));
    QVERIFY(!error.message.isEmpty());
    QVERIFY(!error.message.contains(QString::fromLatin1(secret)));

    // Nothing was removed or added: once unlocked, the one item reads back unchanged.
    QVERIFY2(keyring.unlock(), qPrintable(keyring.error()));
    SecretServiceKeychainStore store;
    QCOMPARE(store.get(service, account).value(), std::optional<QByteArray>(secret));
}

// The app starts with its stored session in a locked keyring: the read waits on the prompt, and
// SIGTERM still ends the app within 2 s with status 0. The keyring daemon lives on (cancelling the
// call, which dismisses the prompt, made gnome-keyring 42 abort as the app went).
void KeychainLockedDesktopTest::appQuitsInTimeWithThePromptUpAtStartUp()
{
    if (!qEnvironmentVariableIsSet("MURVANE_DESKTOP_SESSION"))
        QSKIP("Needs a display and a keyring: run under scripts/desktop-session");
    const QString executable = test::executable();
    QVERIFY2(QFileInfo(executable).isExecutable(), "MURVANE_EXECUTABLE is not set");
    // A session another test left in the unlocked default keyring would answer the read at once.
    {
        SecretServiceKeychainStore store;
        const auto removed = store.remove(KeychainAccounts::service, KeychainAccounts::qorCloudSession);
        QVERIFY2(removed, qPrintable(removed ? QString() : removed.error().message));
    }
    SideKeyring keyring(QStringLiteral("murvane-start-up-%1").arg(QCoreApplication::applicationPid()));
    QVERIFY2(keyring.isValid(), qPrintable(keyring.error()));
    QVERIFY2(keyring.addItem(KeychainAccounts::service, KeychainAccounts::qorCloudSession, "{}"), qPrintable(keyring.error()));
    QVERIFY2(keyring.lock(), qPrintable(keyring.error()));

    AppInItsOwnHome launched;
    QVERIFY(launched.start(executable, R"({"launchAtLogin": false})"));
    QProcess &app = launched.process;
    if (waitForUnlockPrompt([&app] { return app.state() == QProcess::NotRunning; }).isEmpty()) {
        QFAIL(qPrintable(QStringLiteral("no unlock prompt appeared; the app's log:\n") + appLog()));
    }

    QElapsedTimer quit;
    quit.start();
    ::kill(pid_t(app.processId()), SIGTERM);
    QVERIFY(app.waitForFinished(10000));
    const qint64 quitMs = quit.elapsed();
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.exitCode(), 0);
    QVERIFY2(quitMs < 2000, qPrintable(QStringLiteral("ended %1 ms after SIGTERM").arg(quitMs)));

    // The keyring still answers (nothing matches: no prompt), and the prompt the app left is the
    // user's to dismiss.
    SecretServiceKeychainStore store;
    const auto after = store.get(QStringLiteral("org.murvane.test.none"), QStringLiteral("none"));
    QVERIFY2(after, qPrintable(after ? QString() : after.error().message));
    std::promise<KeychainError> noCall;
    QCOMPARE(dismissUnlockPrompt(noCall.get_future()), QString());
}

// A status must never raise an unlock prompt: peek reports the locked item as Locked, at once and
// without a prompt, and reads an unlocked one.
void KeychainLockedDesktopTest::peekingAtALockedItemRaisesNoPrompt()
{
    if (!qEnvironmentVariableIsSet("MURVANE_DESKTOP_SESSION"))
        QSKIP("Needs a display and a keyring: run under scripts/desktop-session");
    const QString label = QStringLiteral("murvane-peek-%1").arg(QCoreApplication::applicationPid());
    const QString service = QStringLiteral("org.murvane.test.") + label;
    const QString account = QStringLiteral("peeked");
    SideKeyring keyring(label);
    QVERIFY2(keyring.isValid(), qPrintable(keyring.error()));
    QVERIFY2(keyring.addItem(service, account, "sk-peeked"), qPrintable(keyring.error()));
    QVERIFY2(keyring.lock(), qPrintable(keyring.error()));

    std::future<KeychainError> outcome = onWorker([service, account] {
        SecretServiceKeychainStore store;
        const auto peeked = store.peek(service, account);
        return peeked ? KeychainError{0, QStringLiteral("read %1").arg(peeked.value() ? "an item" : "no item")}
                      : peeked.error();
    });
    QVERIFY2(outcome.wait_for(std::chrono::seconds(10)) == std::future_status::ready, "peek waited");
    const KeychainError error = outcome.get();
    QVERIFY2(error.status == KeychainError::Locked, qPrintable(QStringLiteral("status %1: %2").arg(error.status).arg(error.message)));
    QVERIFY(waitForUnlockPrompt([clock = std::make_shared<QElapsedTimer>()] {
        if (!clock->isValid())
            clock->start();
        return clock->elapsed() > 1500;
    }).isEmpty());

    QVERIFY2(keyring.unlock(), qPrintable(keyring.error()));
    SecretServiceKeychainStore store;
    QCOMPARE(store.peek(service, account).value(), std::optional<QByteArray>("sk-peeked"));
    QCOMPARE(store.peek(service, QStringLiteral("none")).value(), std::optional<QByteArray>());
}

// A read that may prompt, bounded: when nobody answers the prompt in time the read fails as Locked
// at its bound and the prompt stays up, the user's (asking gnome-keyring 42 to dismiss it made the
// daemon abort, and the session's keyrings went with it). A later read waits on that same prompt
// rather than raising another (concurrent unlocks abort it too), also for another item of the same
// collection. Once the user answers, the keyring goes on answering, from the same daemon.
void KeychainLockedDesktopTest::aPromptGivenUpOnStaysTheUsers()
{
    if (!qEnvironmentVariableIsSet("MURVANE_DESKTOP_SESSION"))
        QSKIP("Needs a display and a keyring: run under scripts/desktop-session");
    const QString label = QStringLiteral("murvane-given-up-%1").arg(QCoreApplication::applicationPid());
    const QString service = QStringLiteral("org.murvane.test.") + label;
    SideKeyring keyring(label);
    QVERIFY2(keyring.isValid(), qPrintable(keyring.error()));
    QVERIFY2(keyring.addItem(service, QStringLiteral("a"), "sk-given-up"), qPrintable(keyring.error()));
    QVERIFY2(keyring.addItem(service, QStringLiteral("c"), "sk-same-collection"), qPrintable(keyring.error()));
    QVERIFY2(keyring.lock(), qPrintable(keyring.error()));
    const auto daemonPid = [] {
        return QDBusConnection::sessionBus().interface()->servicePid(QStringLiteral("org.freedesktop.secrets")).value();
    };
    const uint daemon = daemonPid();
    QVERIFY(daemon != 0);

    auto store = std::make_shared<SecretServiceKeychainStore>();
    auto prompts = std::make_shared<std::atomic<int>>(0);
    const auto boundedRead = [store, service, prompts](std::chrono::milliseconds limit, const QString &account) {
        return onWorker([store, service, prompts, limit, account] {
            KeychainRead how;
            how.mayPrompt = true;
            how.limit = limit;
            how.prompt = [prompts](bool up) { *prompts += up ? 1 : -1; };
            const auto got = store->read(service, account, how);
            return got ? KeychainError{0, QStringLiteral("read it")} : got.error();
        });
    };
    QElapsedTimer clock;
    clock.start();
    std::future<KeychainError> first = boundedRead(std::chrono::milliseconds(2000), QStringLiteral("a"));
    QVERIFY2(!waitForUnlockPrompt([&first] { return first.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }).isEmpty(),
             "no unlock prompt appeared");
    QVERIFY2(first.wait_for(std::chrono::seconds(10)) == std::future_status::ready, "the read outlived its bound");
    const KeychainError error = first.get();
    QVERIFY2(error.status == KeychainError::Locked, qPrintable(QStringLiteral("status %1: %2").arg(error.status).arg(error.message)));
    QVERIFY2(clock.elapsed() < 6000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(prompts->load(), 0);
    QCOMPARE(store->openPrompts(), 1);

    std::future<KeychainError> second = boundedRead(std::chrono::milliseconds(20000), QStringLiteral("c"));
    QTRY_COMPARE(prompts->load(), 1);
    const QString windows = test::runCommand(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--class", "gcr-prompter"}).value_or(QString());
    QCOMPARE(windows.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size(), 1);
    QCOMPARE(dismissUnlockPrompt(second), QString());
    QVERIFY(second.wait_for(std::chrono::seconds(10)) == std::future_status::ready);
    QCOMPARE(second.get().status, int(KeychainError::Locked));
    QTRY_COMPARE(store->openPrompts(), 0);

    // The same daemon still answers, and still holds the session's default keyring.
    QCOMPARE(daemonPid(), daemon);
    QVERIFY(store->set("sk-default", service, QStringLiteral("b")));
    QCOMPARE(store->peek(service, QStringLiteral("b")).value(), std::optional<QByteArray>("sk-default"));
    QVERIFY(store->remove(service, QStringLiteral("b")));
}

// What the Secret Service announces reaches the watch: an item stored with secret-tool, removed,
// and its collection locked and unlocked.
void KeychainLockedDesktopTest::changesAreAnnounced()
{
    if (!qEnvironmentVariableIsSet("MURVANE_DESKTOP_SESSION"))
        QSKIP("Needs a display and a keyring: run under scripts/desktop-session");
    const QString service = QStringLiteral("org.murvane.test.announced-%1").arg(QCoreApplication::applicationPid());
    SecretServiceChangeWatch watch;
    QSignalSpy changed(&watch, &KeyringWatching::changed);
    const auto expectChange = [&changed](const char *what) {
        if (!QTest::qWaitFor([&] { return !changed.isEmpty(); }, 2000))
            return QStringLiteral("nothing announced after: ") + QString::fromLatin1(what);
        QTest::qWait(100);
        changed.clear();
        return QString();
    };

    QProcess store;
    store.start(QStringLiteral("secret-tool"), {"store", "--label=announced", "service", service, "account", "a"});
    QVERIFY(store.waitForStarted());
    store.write("sk-announced");
    store.closeWriteChannel();
    QVERIFY(store.waitForFinished(10000));
    QCOMPARE(store.exitCode(), 0);
    QCOMPARE(expectChange("secret-tool store"), QString());
    QVERIFY(test::runCommand(QStringLiteral("secret-tool"), {"clear", "service", service, "account", "a"}));
    QCOMPARE(expectChange("secret-tool clear"), QString());

    SideKeyring keyring(QStringLiteral("murvane-announced-%1").arg(QCoreApplication::applicationPid()));
    QVERIFY2(keyring.isValid(), qPrintable(keyring.error()));
    QTest::qWait(200);
    changed.clear();
    QVERIFY2(keyring.lock(), qPrintable(keyring.error()));
    QCOMPARE(expectChange("locking a collection"), QString());
    QVERIFY2(keyring.unlock(), qPrintable(keyring.error()));
    QCOMPARE(expectChange("unlocking a collection"), QString());
}

// The real app on Deepgram without its key says it can't transcribe; the key stored with the
// README's secret-tool command makes it ready within 2 s, with no take and no restart.
void KeychainLockedDesktopTest::theAppFollowsAKeyStoredWithSecretTool()
{
    if (!qEnvironmentVariableIsSet("MURVANE_DESKTOP_SESSION"))
        QSKIP("Needs a display and a keyring: run under scripts/desktop-session");
    const QString executable = test::executable();
    QVERIFY2(QFileInfo(executable).isExecutable(), "MURVANE_EXECUTABLE is not set");
    const QStringList item{"service", KeychainAccounts::service, "account", KeychainAccounts::deepgramApiKey};
    const auto clear = [] {
        return bool(SecretServiceKeychainStore().remove(KeychainAccounts::service, KeychainAccounts::deepgramApiKey));
    };
    QVERIFY(clear());
    const auto cleanUp = qScopeGuard(clear);

    AppInItsOwnHome launched;
    QVERIFY(launched.start(executable, R"({"launchAtLogin": false, "sttProvider": "deepgram"})"));
    const QString missing = QStringLiteral("provider readiness: no Deepgram key in the keyring");
    const QString ready = QStringLiteral("provider readiness: ready");
    // Whether the log says `line`, after the status said the key is missing when it is "ready".
    const auto logSays = [&missing, &ready](const QString &line) {
        const QString text = appLog();
        const qsizetype from = line == ready ? text.indexOf(missing) : 0;
        return from >= 0 && text.indexOf(line, from) >= 0;
    };
    if (!QTest::qWaitFor([&] { return logSays(missing); }, 20000)) {
        QFAIL(qPrintable(QStringLiteral("the status never said the key is missing; the log:\n") + appLog()));
    }
    QVERIFY(!logSays(ready));

    QProcess store;
    store.start(QStringLiteral("secret-tool"), QStringList{"store", "--label=Murvane: Deepgram"} + item);
    QVERIFY(store.waitForStarted());
    store.write("dg-key");
    store.closeWriteChannel();
    QVERIFY(store.waitForFinished(10000));
    QCOMPARE(store.exitCode(), 0);
    QElapsedTimer clock;
    clock.start();
    const bool followed = QTest::qWaitFor([&] { return logSays(ready); }, 10000);
    const qint64 ms = clock.elapsed();
    QVERIFY2(followed, "the status did not follow the stored key");
    qInfo("the running app was ready %lld ms after secret-tool stored the key", ms);
    QVERIFY2(ms < 2000, qPrintable(QStringLiteral("ready after %1 ms").arg(ms)));
}

QTEST_GUILESS_MAIN(KeychainLockedDesktopTest)
#include "KeychainLockedDesktopTest.moc"
