// The account page's row for each kind of session, and its control: "Sign out" forgets the session
// before the page is left; "Sign in…" only leaves it; a build that cannot sign in offers no sign-in.
#include "Auth/AuthSession.h"
#include "MainWindow/AccountController.h"
#include "Support/KeychainStore.h"
#include "testlib/TempHome.h"

#include <QSignalSpy>
#include <QTest>

using namespace murvane;

namespace {

// A session restored from a stored one for `email`, or none when `signedIn` is false.
std::unique_ptr<AuthSession> session(const std::shared_ptr<InMemoryKeychainStore> &keychain, bool signedIn,
                                     const std::optional<QString> &email, bool accountService = true)
{
    // With signedIn, tokens expiring an hour from now are written under the qorCloudSession
    // account, so restore finds a session to take up; with signedIn false the keychain stays empty
    // and the session starts signed out.
    if (signedIn) {
        AuthTokens tokens;
        tokens.accessToken = QStringLiteral("a.b.c");
        tokens.refreshToken = QStringLiteral("refresh");
        tokens.expiresAt = QDateTime::currentDateTimeUtc().addSecs(3600);
        tokens.userID = QStringLiteral("user-1");
        // An absent email is kept absent rather than stored as an empty string, which is what
        // gives the "without one" row its own description.
        tokens.email = email;
        (void)keychain->set(tokens.toStoredJson(), KeychainAccounts::service, KeychainAccounts::qorCloudSession);
    }
    // A default-constructed config stands for a build with no account service; otherwise an
    // address and key are filled in.
    const SupabaseConfig config = accountService
        ? SupabaseConfig{QStringLiteral("https://auth.example.org"), QStringLiteral("key")}
        : SupabaseConfig{};
    // The client factory always returns null, so no network client is created for any config.
    auto made = std::make_unique<AuthSession>(config,
                                              Keychain{keychain}, [](const SupabaseConfig &) { return nullptr; },
                                              QString());
    bool restored = false;
    // Restore reports completion through the callback, possibly later, so the event loop is spun
    // for up to 5000 ms; on timeout only a warning is printed and the session is still returned,
    // leaving the row's own comparisons to fail.
    made->restore([&restored] { restored = true; });
    if (!QTest::qWaitFor([&restored] { return restored; }, 5000))
        qWarning("the session was not restored in time");
    return made;
}

} // namespace

class AccountControllerTest : public QObject {
    Q_OBJECT

private slots:
    // Each row gives whether a session is stored, its email ("" for none), the expected title,
    // description and action label ("" for no control), and whether the build has an account
    // service.
    void row_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("accountService");
        QTest::newRow("with an address") << true << "ada@example.com" << "ada@example.com" << "Signed in" << "Sign out"
                                         << true;
        QTest::newRow("without one") << true << "" << "Signed in" << "Your account did not share an email address."
                                     << "Sign out" << true;
        QTest::newRow("nobody") << false << "" << "Not signed in" << "Sign in to use your Murvane account."
                                << "Sign in…" << true;
        // A session kept from another build still signs out.
        QTest::newRow("no account service, signed in") << true << "ada@example.com" << "ada@example.com"
                                                       << "Signed in" << "Sign out" << false;
        // The note is read from AccountController itself, so this row checks where it appears and
        // does not fix its wording.
        QTest::newRow("no account service") << false << "" << "Not signed in" << AccountController::noAccountServiceNote()
                                            << "" << false;
    }

    void row()
    {
        QFETCH(bool, signedIn);
        QFETCH(QString, email);
        QFETCH(QString, title);
        QFETCH(QString, description);
        QFETCH(QString, action);
        QFETCH(bool, accountService);
        test::TempHome home;
        const auto keychain = std::make_shared<InMemoryKeychainStore>();
        const auto auth
            = session(keychain, signedIn, email.isEmpty() ? std::nullopt : std::optional(email), accountService);
        AccountController account(*auth);
        QCOMPARE(account.signedIn(), signedIn);
        QCOMPARE(account.title(), title);
        QCOMPARE(account.description(), description);
        QCOMPARE(account.hasAction(), !action.isEmpty());
        if (account.hasAction())
            QCOMPARE(account.actionLabel(), action);

        // The spy is attached before act so an emission made during the call is still counted.
        QSignalSpy left(&account, &AccountController::signedOut);
        if (!account.hasAction()) {
            account.act();
            // The 50 ms wait gives a queued emission time to arrive before checking that none
            // came.
            QTest::qWait(50);
            QCOMPARE(left.count(), 0);
            return;
        }
        // By the time the page is left the row already says nobody is signed in.
        QString titleWhenLeft;
        // Reading the title inside the handler captures the row exactly when signedOut fires, so
        // the row must already show the signed-out state before the signal.
        connect(&account, &AccountController::signedOut, this, [&] { titleWhenLeft = account.title(); });
        account.act();
        // QTRY_COMPARE polls because signing out may finish after act returns.
        QTRY_COMPARE(left.count(), 1);
        QCOMPARE(titleWhenLeft, QStringLiteral("Not signed in"));
        QVERIFY(!auth->isSignedIn());
        // The stored entry must be gone from the keychain, not only forgotten by the in-memory
        // session.
        QVERIFY(!keychain->get(KeychainAccounts::service, KeychainAccounts::qorCloudSession).value());
    }
};

QTEST_GUILESS_MAIN(AccountControllerTest)
#include "AccountControllerTest.moc"
