/*
 * Runs one sign-in, restart and sign-out cycle of the auth session against a fake auth server,
 * with the session stored in the real desktop keyring through the Secret Service store. Each run
 * uses its own service name, built from the process id and a random number, and reads items back
 * with secret-tool to see what other programs of the desktop see. The test only proceeds when
 * MURVANE_TEST_SECRET_SERVICE is 1, because it needs a live keyring session.
 */
#include "Auth/AuthSession.h"
#include "Auth/SupabaseAuthClient.h"
#include "Network/HttpClient.h"
#include "Platform/Secret/SecretServiceKeychainStore.h"
#include "testlib/FakeAuthServer.h"
#include "testlib/TempHome.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

using namespace murvane;

namespace {

// Milliseconds allowed for each asynchronous wait and for each secret-tool process.
constexpr int waitMs = 10'000;

// The real keyring under a service of this run's own, so parallel tests never share items.
class RenamedServiceStore final : public KeychainStore {
public:
    explicit RenamedServiceStore(QString service) : m_service(std::move(service)) {}

    // The service the session passes in is ignored and replaced by m_service; the account passes
    // through unchanged, and the same holds for get and remove.
    Status<KeychainError> set(const QByteArray &data, const QString &, const QString &account) override
    {
        return m_store.set(data, m_service, account);
    }
    Result<std::optional<QByteArray>, KeychainError> get(const QString &, const QString &account) override
    {
        return m_store.get(m_service, account);
    }
    Status<KeychainError> remove(const QString &, const QString &account) override
    {
        return m_store.remove(m_service, account);
    }

private:
    const QString m_service;
    SecretServiceKeychainStore m_store;
};

// What secret-tool finds for the item; empty when there is none.
QByteArray lookUp(const QString &service, const QString &account)
{
    // Returns whatever the tool printed, so when it finds no item the result is an empty array.
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), {"lookup", "service", service, "account", account});
    tool.waitForFinished(waitMs);
    return tool.readAllStandardOutput();
}

} // namespace

class AuthSessionKeyringTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<AuthSession> makeSession()
    {
        return std::make_unique<AuthSession>(
            m_server.config(), Keychain{std::make_shared<RenamedServiceStore>(m_service)},
            [this](const SupabaseConfig &config) { return std::make_shared<SupabaseAuthClient>(config, m_http); },
            QStringLiteral("https://site.example/reset-password"));
    }

    test::TempHome m_home;
    HttpClient m_http;
    test::FakeAuthServer m_server;
    // For example, pid 4242 and random value 0x1a2b give org.murvane.test.auth.4242.00001a2b,
    // because the arg pads the number to eight hex digits with zeros.
    const QString m_service = QStringLiteral("org.murvane.test.auth.%1.%2")
                                  .arg(QCoreApplication::applicationPid())
                                  .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));

private slots:
    void sessionSurvivesARestartInTheKeyring();
};

void AuthSessionKeyringTest::sessionSurvivesARestartInTheKeyring()
{
    // The message names the script that provides a desktop session with the Secret Service.
    QVERIFY2(qEnvironmentVariable("MURVANE_TEST_SECRET_SERVICE") == QLatin1String("1"),
             "run inside scripts/desktop-session");
    QVERIFY(m_server.listen());
    m_server.addUser(QStringLiteral("a@b.c"), QStringLiteral("password1"));

    {
        // This session lives only in the block, so destroying it plays the part of the program
        // exiting before the restarted session is built.
        auto session = makeSession();
        std::optional<Result<Success, SupabaseAuthError>> signedIn;
        session->signIn(QStringLiteral("a@b.c"), QStringLiteral("password1"),
                        [&](Result<Success, SupabaseAuthError> result) { signedIn = result; });
        QTRY_VERIFY_WITH_TIMEOUT(signedIn.has_value(), waitMs);
        QVERIFY(signedIn->hasValue());
        QVERIFY(session->isSignedIn());
    }
    // Other programs of the desktop see the token item as plain text.
    QCOMPARE(lookUp(m_service, KeychainAccounts::qorCloudToken), m_server.lastAccessToken().toUtf8());

    auto restarted = makeSession();
    std::optional<Result<QString, SupabaseAuthError>> token;
    restarted->validAccessToken([&](Result<QString, SupabaseAuthError> result) { token = result; });
    QTRY_VERIFY_WITH_TIMEOUT(token.has_value(), waitMs);
    QCOMPARE(token->value(), m_server.lastAccessToken());
    QCOMPARE(restarted->email(), QStringLiteral("a@b.c"));
    // A count of 1 is the earlier sign-in alone: the restarted session got its token and email
    // from the keyring without any request.
    QCOMPARE(m_server.http().requestCount(), 1);

    bool signedOut = false;
    restarted->signOut([&] { signedOut = true; });
    QTRY_VERIFY_WITH_TIMEOUT(signedOut, waitMs);
    // After sign-out both items are deleted, so secret-tool prints nothing for either account.
    QCOMPARE(lookUp(m_service, KeychainAccounts::qorCloudToken), QByteArray());
    QCOMPARE(lookUp(m_service, KeychainAccounts::qorCloudSession), QByteArray());
}

QTEST_GUILESS_MAIN(AuthSessionKeyringTest)
#include "AuthSessionKeyringTest.moc"
