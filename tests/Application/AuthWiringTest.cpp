#include "Application/AppRoot.h"
#include "Auth/AuthSession.h"
#include "Auth/WebAuthSession.h"
#include "Settings/Preferences.h"
#include "Support/AppPaths.h"
#include "testlib/FakeAuthServer.h"
#include "testlib/FakePlatform.h"
#include "testlib/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace murvane;

// The composition root builds the session from the settings and the keychain it owns.
class AuthWiringTest : public QObject {
    Q_OBJECT

private slots:
    void rootRestoresTheStoredSessionAndServesTokens();
};

void AuthWiringTest::rootRestoresTheStoredSessionAndServesTokens()
{
    test::TempHome home;
    test::FakeAuthServer server;
    QVERIFY(server.listen());
    const SupabaseConfig config = server.config();
    QDir().mkpath(QFileInfo(AppPaths::settingsFilePath()).absolutePath());
    QFile settings(AppPaths::settingsFilePath());
    QVERIFY(settings.open(QIODevice::WriteOnly));
    settings.write(QJsonDocument(QJsonObject{{"supabaseURL", config.projectURL},
                                             {"supabasePublishableKey", config.publishableKey}})
                       .toJson());
    settings.close();

    // Stored by an earlier run, and expiring now: the first token asked for is a refresh.
    test::FakePlatform platform;
    const QDateTime soon = QDateTime::currentDateTimeUtc().addSecs(30);
    const AuthTokens stored{test::makeJwt("u", QStringLiteral("a@b.c"), soon), QStringLiteral("refresh-0"), soon,
                            QStringLiteral("u"), QStringLiteral("a@b.c")};
    QVERIFY(platform.keychain->set(stored.toStoredJson(), KeychainAccounts::service, KeychainAccounts::qorCloudSession));
    server.addUser(QStringLiteral("a@b.c"), QStringLiteral("password1"));

    AppRoot::Options options;
    options.withShell = false;
    AppRoot root(platform.backends(), options);
    QCOMPARE(root.accessTokens().get(), static_cast<AccessTokenSource *>(&root.authSession()));
    QVERIFY(!root.webAuthSession().isWaiting());

    std::optional<Result<QString, SupabaseAuthError>> token;
    root.authSession().validAccessToken([&](Result<QString, SupabaseAuthError> result) { token = result; });
    QTRY_VERIFY_WITH_TIMEOUT(token.has_value(), 10'000);
    // The stored refresh token is unknown to this server: refused, so signed out, through the
    // configured address with the configured key.
    QCOMPARE(token->error().kind, SupabaseAuthError::Kind::signedOut);
    QCOMPARE(server.count("/auth/v1/token", "refresh_token"), 1);
    QCOMPARE(server.http().requests().first().header("apikey"), config.publishableKey.toUtf8());
    QTRY_VERIFY(!platform.keychain->get(KeychainAccounts::service, KeychainAccounts::qorCloudSession).value());
}

QTEST_MAIN(AuthWiringTest)
#include "AuthWiringTest.moc"
