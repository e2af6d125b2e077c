/*
 * Checks KeychainStore behaviour on an in-memory store and on the Secret Service store. It covers
 * sharing items with the secret-tool command, UTF-8 decoding of stored secrets, failure when no
 * bus or service is reachable, calls after close, and whether keyring calls leave work on GLib's
 * default main context. Secret Service cases run only when an environment variable says an
 * unlocked service exists. init gives each test a fresh TempHome, and cleanup deletes the fixed
 * test accounts under every service name the test handed out. The unavailability cases start this
 * same binary as a child process, which runs a single test function under its own environment.
 */
#include "Platform/Secret/SecretServiceKeychainStore.h"
#include "Support/KeychainStore.h"
#include "Support/Log.h"
#include "testlib/RecordingLogSink.h"
#include "testlib/SideKeyring.h"
#include "testlib/TempHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <thread>

#include <glib.h>

using namespace murvane;

namespace {

// The child-process half of the unavailability test runs only when its parent starts it.
constexpr char childVariable[] = "MURVANE_KEYCHAIN_TEST_CHILD";

// Only the exact value "1" counts as available.
bool secretServiceAvailable()
{
    return qEnvironmentVariable("MURVANE_TEST_SECRET_SERVICE") == QLatin1String("1");
}

// The suite's desktop session provides an unlocked Secret Service: there, its absence is a failure.
#define REQUIRE_SECRET_SERVICE()                                                                 \
    do {                                                                                         \
        if (!secretServiceAvailable()) {                                                         \
            if (qEnvironmentVariableIsSet("MURVANE_DESKTOP_SESSION"))                            \
                QFAIL("the desktop session has no unlocked Secret Service");                     \
            QSKIP("No unlocked Secret Service: run under scripts/desktop-session");              \
        }                                                                                        \
    } while (false)

// Every call fails with Failed and the message "broken", to show how readSecretText treats a store
// error.
class FailingKeychainStore final : public KeychainStore {
public:
    Status<KeychainError> set(const QByteArray &, const QString &, const QString &) override { return Failure{error()}; }
    Result<std::optional<QByteArray>, KeychainError> get(const QString &, const QString &) override { return Failure{error()}; }
    Status<KeychainError> remove(const QString &, const QString &) override { return Failure{error()}; }

private:
    static KeychainError error() { return {KeychainError::Failed, QStringLiteral("broken")}; }
};

struct ToolResult {
    // Stays -1 when the tool did not start, timed out or crashed, so no caller mistakes those
    // cases for a real exit code.
    int exitCode = -1;
    QByteArray output;
};

// Runs secret-tool with the given arguments and feeds `input` on stdin, which is where "store"
// reads the secret. Returns the exit code and standard output.
ToolResult secretTool(const QStringList &arguments, const QByteArray &input = {})
{
    QProcess process;
    process.start(QStringLiteral("secret-tool"), arguments);
    if (!process.waitForStarted(10000))
        return {};
    process.write(input);
    // Closing stdin ends the input, so "store" does not wait for more of the secret.
    process.closeWriteChannel();
    if (!process.waitForFinished(30000)) {
        process.kill();
        // After a kill, waits so the process is reaped before the QProcess is destroyed.
        process.waitForFinished();
        return {};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput()};
}

} // namespace

class KeychainStoreTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void storeContract_data();
    void storeContract();
    void itemsAreSharedWithSecretTool();
    void ofSeveralItemsTheOneSecretToolReads();
    void readSecretText_data();
    void readSecretText();
    void unavailableServiceFailsEveryCall_data();
    void unavailableServiceFailsEveryCall();
    void childCallsFailAsUnavailable();
    void closedStoreFailsEveryCallAtOnce();
    void callsLeaveNothingOnGLibDefaultContext();

private:
    std::shared_ptr<KeychainStore> makeStore(const QString &kind);
    QString uniqueService(const QString &suffix = {});

    // Held by pointer so init and cleanup can create and drop one per test function and per data
    // row.
    std::unique_ptr<test::TempHome> m_home;
    // Every service name used in the current test, removed again in cleanup.
    QStringList m_services;
};

void KeychainStoreTest::init()
{
    m_home = std::make_unique<test::TempHome>();
    QVERIFY(m_home->isValid());
}

// Skipped in the child process, where the service is unavailable by design. Results are ignored
// because most service and account pairs were never stored.
void KeychainStoreTest::cleanup()
{
    // The keyring lives only as long as the test session, but leave it as we found it.
    if (secretServiceAvailable() && !qEnvironmentVariableIsSet(childVariable)) {
        SecretServiceKeychainStore store;
        for (const QString &service : std::as_const(m_services)) {
            // The accounts the tests here store items under.
            for (const char *account : {"a", "b", "bc", "c", "tool"})
                (void)store.remove(service, QString::fromLatin1(account));
        }
    }
    m_services.clear();
    m_home.reset();
}

// Any kind other than "secret-service" gives the in-memory store.
std::shared_ptr<KeychainStore> KeychainStoreTest::makeStore(const QString &kind)
{
    if (kind == QLatin1String("secret-service"))
        return std::make_shared<SecretServiceKeychainStore>();
    return std::make_shared<InMemoryKeychainStore>();
}

// Process ID plus a random 32-bit number as 8 hex digits, e.g. pid 4242 and 0x1f give
// ".4242.0000001f" followed by the suffix. Concurrent runs and repeated tests therefore never
// share items.
QString KeychainStoreTest::uniqueService(const QString &suffix)
{
    const QString service = QStringLiteral("org.murvane.test.%1.%2%3")
                                .arg(QCoreApplication::applicationPid())
                                .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'))
                                .arg(suffix);
    m_services.append(service);
    return service;
}

void KeychainStoreTest::storeContract_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("in-memory") << QStringLiteral("in-memory");
    QTest::newRow("secret-service") << QStringLiteral("secret-service");
}

// The same contract runs against both stores.
void KeychainStoreTest::storeContract()
{
    QFETCH(QString, kind);
    if (kind == QLatin1String("secret-service"))
        REQUIRE_SECRET_SERVICE();
    const auto store = makeStore(kind);
    const QString service = uniqueService();
    using Item = std::optional<QByteArray>;

    // Reading an item never set succeeds with no value; a missing item is not an error.
    const auto never = store->get(service, QStringLiteral("a"));
    QVERIFY(never.hasValue());
    QCOMPARE(never.value(), Item());

    // Binary data survives, and a second set replaces the first.
    const QByteArray second("\0se\xff" "cond\n", 9);
    QVERIFY(store->set(QByteArray("first"), service, QStringLiteral("a")));
    QVERIFY(store->set(second, service, QStringLiteral("a")));
    QCOMPARE(store->get(service, QStringLiteral("a")).value(), Item(second));

    // An empty secret is an item, not a missing one.
    QVERIFY(store->set(QByteArray(), service, QStringLiteral("b")));
    QCOMPARE(store->get(service, QStringLiteral("b")).value(), Item(QByteArray()));

    // Service and account stay apart even where their concatenations agree.
    const QString serviceA = uniqueService(QStringLiteral("a"));
    // serviceA ends in "a", so serviceA+"bc" and serviceAB+"c" spell the same text (e.g.
    // "X.a"+"bc" and "X.ab"+"c"); the store must key on the pair, not on a joined string.
    const QString serviceAB = serviceA.chopped(1) + QStringLiteral("ab");
    // Added by hand because this name did not come from uniqueService, but cleanup must still
    // remove its item.
    m_services.append(serviceAB);
    QVERIFY(store->set(QByteArray("a|bc"), serviceA, QStringLiteral("bc")));
    QVERIFY(store->set(QByteArray("ab|c"), serviceAB, QStringLiteral("c")));
    QCOMPARE(store->get(serviceA, QStringLiteral("bc")).value(), Item("a|bc"));
    QCOMPARE(store->get(serviceAB, QStringLiteral("c")).value(), Item("ab|c"));

    // Removing one item leaves its neighbour; removing an absent item succeeds.
    QVERIFY(store->remove(service, QStringLiteral("a")));
    QCOMPARE(store->get(service, QStringLiteral("a")).value(), Item());
    QCOMPARE(store->get(service, QStringLiteral("b")).value(), Item(QByteArray()));
    QVERIFY(store->remove(service, QStringLiteral("a")));
    // Removing under a service that never held anything also succeeds.
    QVERIFY(store->remove(uniqueService(), QStringLiteral("never")));
}

// Items added by hand with secret-tool are read, replaced and removed like our own, and our
// items are visible to it: one item per service and account, labelled after the account.
void KeychainStoreTest::itemsAreSharedWithSecretTool()
{
    REQUIRE_SECRET_SERVICE();
    SecretServiceKeychainStore store;
    const QString service = uniqueService();
    // Attribute name and value pairs, in the form secret-tool takes them.
    const QStringList attributes{QStringLiteral("service"), service, QStringLiteral("account"), QStringLiteral("tool")};

    QCOMPARE(secretTool(QStringList{QStringLiteral("store"), QStringLiteral("--label=Added by hand")} + attributes,
                 "gsk-from-tool").exitCode,
        0);
    // The store reads an item it did not create.
    QCOMPARE(store.get(service, QStringLiteral("tool")).value(), std::optional<QByteArray>("gsk-from-tool"));

    // Setting must replace the hand-made item, not add a second one.
    QVERIFY(store.set(QByteArray("gsk-replaced"), service, QStringLiteral("tool")));
    const ToolResult search = secretTool(QStringList{QStringLiteral("search"), QStringLiteral("--all")} + attributes);
    QCOMPARE(search.exitCode, 0);
    // secret-tool prints one "label = " line per item, so this counts the items.
    QCOMPARE(search.output.count("\nlabel = "), 1);
    // The replaced item carries the store's own label, made from the account name.
    QVERIFY2(search.output.contains("\nlabel = Murvane: tool\n"), search.output.constData());
    const ToolResult lookup = secretTool(QStringList{QStringLiteral("lookup")} + attributes);
    QCOMPARE(lookup.exitCode, 0);
    QCOMPARE(lookup.output, QByteArray("gsk-replaced"));

    QVERIFY(store.remove(service, QStringLiteral("tool")));
    // lookup prints nothing once the item is gone.
    QCOMPARE(secretTool(QStringList{QStringLiteral("lookup")} + attributes).output, QByteArray());
    QCOMPARE(store.get(service, QStringLiteral("tool")).value(), std::optional<QByteArray>());
}

// Several items for one account (stored again with secret-tool, each time with an attribute more),
// and one more in another keyring: the app reads the one `secret-tool lookup` returns, so what the user
// checks is what is sent.
void KeychainStoreTest::ofSeveralItemsTheOneSecretToolReads()
{
    REQUIRE_SECRET_SERVICE();
    const QString service = uniqueService();
    const QStringList attributes{QStringLiteral("service"), service, QStringLiteral("account"), QStringLiteral("tool")};
    SecretServiceKeychainStore store;
    // A second keyring, named per process, holds an item for the same service and account.
    test::SideKeyring side(QStringLiteral("murvane-second-%1").arg(QCoreApplication::applicationPid()));
    QVERIFY2(side.isValid(), qPrintable(side.error()));
    // Stored again, each time with an attribute more (a note of when): all match the account.
    for (int i = 0; i < 5; ++i) {
        QStringList extra;
        if (i > 0)
            extra = QStringList{QStringLiteral("note"), QString::number(i)};
        // Copy 0 has only the service and account; copies 1 to 4 add a "note" attribute, and a
        // search on the service and account still matches them.
        QCOMPARE(secretTool(QStringList{QStringLiteral("store"), QStringLiteral("--label=copy %1").arg(i)} + attributes + extra,
                            QByteArray("key-") + QByteArray::number(i))
                     .exitCode,
                 0);
    }
    // All five items match the account's attributes.
    QCOMPARE(secretTool(QStringList{QStringLiteral("search"), QStringLiteral("--all")} + attributes).output.count("\nlabel = "), 5);
    const auto lookup = [&] {
        const ToolResult result = secretTool(QStringList{QStringLiteral("lookup")} + attributes);
        // A failed lookup maps to no value, so a store returning nothing cannot falsely equal it.
        return result.exitCode == 0 ? std::optional<QByteArray>(result.output) : std::nullopt;
    };
    QVERIFY(lookup());
    QCOMPARE(store.get(service, QStringLiteral("tool")).value(), lookup());
    // peek must choose the same item as get.
    QCOMPARE(store.peek(service, QStringLiteral("tool")).value(), lookup());

    // An item in another keyring must not change which item is read.
    QVERIFY2(side.addItem(service, QStringLiteral("tool"), "key-in-another-keyring"), qPrintable(side.error()));
    QCOMPARE(store.get(service, QStringLiteral("tool")).value(), lookup());
}

// Only well-formed UTF-8 decodes; a missing item or any malformed byte sequence reads as an empty
// string.
void KeychainStoreTest::readSecretText_data()
{
    QTest::addColumn<std::optional<QByteArray>>("stored");
    QTest::addColumn<QString>("expected");

    using Item = std::optional<QByteArray>;
    QTest::newRow("ascii key") << Item("gsk_123") << QStringLiteral("gsk_123");
    QTest::newRow("multi-byte text") << Item("cl\xc3\xa9 \xe2\x82\xac") << QStringLiteral(u"clé €");
    QTest::newRow("missing") << Item() << QString();
    QTest::newRow("invalid byte") << Item("\xff\xfekey") << QString();
    QTest::newRow("truncated sequence") << Item("key\xe2\x82") << QString();
    QTest::newRow("overlong encoding") << Item("\xc0\xaf") << QString();
    QTest::newRow("encoded surrogate") << Item("\xed\xa0\x80") << QString();
}

void KeychainStoreTest::readSecretText()
{
    QFETCH(std::optional<QByteArray>, stored);
    QFETCH(QString, expected);

    InMemoryKeychainStore store;
    // The "missing" row stores nothing under the app's service.
    if (stored)
        QVERIFY(store.set(*stored, KeychainAccounts::service, KeychainAccounts::groqApiKey));
    // The same account under another service is not ours.
    QVERIFY(store.set(QByteArray("other"), QStringLiteral("org.example.other"), KeychainAccounts::deepgramApiKey));

    QCOMPARE(murvane::readSecretText(store, KeychainAccounts::groqApiKey), expected);
    QCOMPARE(murvane::readSecretText(store, KeychainAccounts::deepgramApiKey), QString());

    FailingKeychainStore failing;
    // A failing store also reads as an empty string.
    QCOMPARE(murvane::readSecretText(failing, KeychainAccounts::groqApiKey), QString());
}

// GLib keeps the first session bus it reaches for the life of the process, so each case runs in
// a child process of this test with its own environment.
void KeychainStoreTest::unavailableServiceFailsEveryCall_data()
{
    QTest::addColumn<QString>("situation");
    QTest::newRow("bus socket missing") << QStringLiteral("missing-socket");
    // With a display, GLib would otherwise autolaunch a bus and wait on a keyring prompt.
    QTest::newRow("no bus configured") << QStringLiteral("no-bus");
    // A running bus that has no Secret Service.
    QTest::newRow("bus without secret service") << QStringLiteral("bare-bus");
}

// Starts this binary's childCallsFailAsUnavailable in a child process. The child has the child
// variable set, a private runtime directory and no inherited session bus address. The situation
// then sets the address to a socket that does not exist, to a bare dbus-daemon, or leaves it
// unset.
void KeychainStoreTest::unavailableServiceFailsEveryCall()
{
    QFETCH(QString, situation);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // XDG runtime directories are expected to be accessible to their owner only.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(childVariable), QStringLiteral("1"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
    // Removes any inherited bus, so the child never reaches the real session bus.
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));

    QProcess bus;
    // Stops the bus however the test leaves, including early returns from QVERIFY or QSKIP.
    auto stopBus = qScopeGuard([&bus] {
        if (bus.state() != QProcess::NotRunning) {
            bus.kill();
            bus.waitForFinished();
        }
    });
    if (situation == QLatin1String("missing-socket")) {
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=%1/missing-bus").arg(dir.path()));
    } else if (situation == QLatin1String("bare-bus")) {
        // A session bus that knows no services at all, so nothing can be activated on it.
        QFile config(dir.filePath(QStringLiteral("bus.conf")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write(QStringLiteral(
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig><type>session</type><listen>unix:dir=%1</listen>\n"
            "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
            "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                         .arg(dir.path())
                         .toUtf8());
        config.close();
        // --print-address=1 writes the bus address to stdout as one line.
        bus.start(QStringLiteral("dbus-daemon"),
            {QStringLiteral("--nofork"), QStringLiteral("--print-address=1"), QStringLiteral("--config-file=") + config.fileName()});
        if (!bus.waitForStarted(10000))
            QSKIP("dbus-daemon is not installed");
        // Waits for the address line, or for the daemon to exit early.
        QTRY_VERIFY_WITH_TIMEOUT(bus.canReadLine() || bus.state() == QProcess::NotRunning, 10000);
        const QString address = QString::fromUtf8(bus.readLine()).trimmed();
        // An empty address means the daemon failed; its stderr becomes the failure message.
        QVERIFY2(!address.isEmpty(), bus.readAllStandardError().constData());
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    }

    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The argument tells QTest to run only that one test function.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("childCallsFailAsUnavailable")});
    QVERIFY(child.waitForStarted(10000));
    if (!child.waitForFinished(60000)) {
        child.kill();
        child.waitForFinished();
        QFAIL("The child process hung");
    }
    const QByteArray output = child.readAll();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
    // Exit code 0 alone would also accept a child that skipped, so the PASS line for the function
    // is required.
    QVERIFY2(output.contains("PASS   : KeychainStoreTest::childCallsFailAsUnavailable()"), output.constData());
}

void KeychainStoreTest::childCallsFailAsUnavailable()
{
    // Without the variable, the child's bus is the real one, so the test is skipped rather than
    // run.
    if (!qEnvironmentVariableIsSet(childVariable))
        QSKIP("Runs only as the child of unavailableServiceFailsEveryCall");
    auto log = std::make_shared<test::RecordingLogSink>();
    Log::setSystemSink(log);
    SecretServiceKeychainStore store;
    const QByteArray secret("sk-must-not-leak");

    const auto set = store.set(secret, QStringLiteral("org.murvane.test"), QStringLiteral("a"));
    // Detached right after set, so only set's log lines are counted.
    Log::setSystemSink(nullptr);
    // The failed write is logged, without the secret.
    const auto lines = log->entriesIn(QStringLiteral("stt"));
    // The failed write logs exactly one line in the "stt" category.
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().message.startsWith(QStringLiteral("keychain: could not store the item \"a\" (status 1)")),
             qPrintable(lines.first().message));
    QVERIFY(!lines.first().message.contains(QString::fromLatin1(secret)));
    const auto get = store.get(QStringLiteral("org.murvane.test"), QStringLiteral("a"));
    const auto removed = store.remove(QStringLiteral("org.murvane.test"), QStringLiteral("a"));
    // All three calls must fail.
    QVERIFY(!set && !get && !removed);
    for (const KeychainError &error : {set.error(), get.error(), removed.error()}) {
        // Every failure is reported as Unavailable, with a message that does not contain the
        // secret.
        QCOMPARE(error.status, int(KeychainError::Unavailable));
        QVERIFY(!error.message.isEmpty());
        QVERIFY(!error.message.contains(QString::fromLatin1(secret)));
    }
}

// Closed at quit, the store asks the keyring nothing more: a later call (a worker's key read)
// fails at once instead of raising a prompt.
void KeychainStoreTest::closedStoreFailsEveryCallAtOnce()
{
    // Needs no Secret Service: after close, no call may contact the keyring.
    SecretServiceKeychainStore store;
    store.close();
    QElapsedTimer took;
    took.start();
    QCOMPARE(store.get(KeychainAccounts::service, KeychainAccounts::groqApiKey).error().status,
             int(KeychainError::Unavailable));
    QCOMPARE(store.set(QByteArray("k"), KeychainAccounts::service, KeychainAccounts::groqApiKey).error().status,
             int(KeychainError::Unavailable));
    QCOMPARE(store.remove(KeychainAccounts::service, KeychainAccounts::groqApiKey).error().status,
             int(KeychainError::Unavailable));
    // A second is the limit, well below what a prompt or a D-Bus timeout would take.
    QVERIFY(took.elapsed() < 1000);
}

// Nothing in the app iterates GLib's default context (the main thread runs Qt's own loop, as these
// tests do): whatever a keyring call leaves queued there stays for good, about a kilobyte a read.
void KeychainStoreTest::callsLeaveNothingOnGLibDefaultContext()
{
    REQUIRE_SECRET_SERVICE();
    // What earlier tests left is not this test's.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    SecretServiceKeychainStore store;
    const QString service = uniqueService();
    const QString account = QStringLiteral("a");
    using Item = std::optional<QByteArray>;
    // A failed call becomes the item "failed", which matches no expected value.
    const auto itemOf = [](const Result<Item, KeychainError> &result) { return result ? result.value() : Item("failed"); };
    // A worker thread without a loop, as the app reads, and this thread.
    bool stored = false;
    Item read;
    Item peeked;
    bool removed = false;
    Item peekedAfter;
    // set, get and peek run on a thread with no event loop; join finishes them before this thread
    // calls remove and peek.
    std::thread([&] {
        stored = bool(store.set(QByteArray("gsk-1"), service, account));
        read = itemOf(store.get(service, account));
        peeked = itemOf(store.peek(service, account));
    }).join();
    removed = bool(store.remove(service, account));
    peekedAfter = itemOf(store.peek(service, account));

    QVERIFY(stored);
    QCOMPARE(read, Item("gsk-1"));
    QCOMPARE(peeked, Item("gsk-1"));
    QVERIFY(removed);
    QCOMPARE(peekedAfter, Item());
    // No source may be left pending on the default context by either thread's calls.
    QVERIFY(!g_main_context_pending(g_main_context_default()));
}

QTEST_GUILESS_MAIN(KeychainStoreTest)
#include "KeychainStoreTest.moc"
