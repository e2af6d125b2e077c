// The welcome screen and the account page in the main window, against the loopback sign-in
// service: typing into the form signs in and moves the window on, the browser wait offers its
// Cancel, and signing out returns to the welcome screen.
#include "App/PermissionsManager.h"
#include "Auth/AuthSession.h"
#include "Auth/BrowserSignIn.h"
#include "Auth/GoogleNativeAuth.h"
#include "Auth/SupabaseAuthClient.h"
#include "MainWindow/MainWindowController.h"
#include "MainWindow/MainWindowRouter.h"
#include "MainWindow/MainWindowShell.h"
#include "Network/HttpClient.h"
#include "Settings/Preferences.h"
#include "Views/LinkedModules.h"
#include "testlib/AppStateFixture.h"
#include "testlib/FakeAuthServer.h"
#include "testlib/FakePermissionChecker.h"
#include "testlib/FakeSystemAppearance.h"
#include "testlib/FakeWebAuthSession.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>

using namespace murvane;
using namespace murvane::test;

namespace {

// Upper bound for waits that include an HTTP round trip to the fake sign-in service.
constexpr int waitMs = 10'000;

// Depth-first search of the visual child tree returning the first item whose objectName matches,
// or null when none does.
QQuickItem *findItem(QQuickItem *item, const QString &name)
{
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = findItem(child, name))
            return found;
    return nullptr;
}

// QTest::keyClicks takes widgets only.
void type(QWindow *window, const QString &text)
{
    // Each character is sent as its Latin-1 char code, so the typed texts here stay ASCII.
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

// The main window over a session that talks to the fake service, and browser sign-ins over a
// browser step the test answers.
struct SignInWindow {
    // `signedIn`: a stored session for `storedEmail` (none: a token that names no address).
    explicit SignInWindow(bool allGranted, bool signedIn = false, const std::optional<QString> &storedEmail = {})
    {
        // The fake service must be listening before its project URL and key are written into the
        // preferences.
        QVERIFY(server.listen());
        app.preferences.setSupabaseURL(server.config().projectURL);
        app.preferences.setSupabasePublishableKey(server.config().publishableKey);
        // Every auth client built from a config shares the test's single HttpClient.
        app.authClients = [this](const SupabaseConfig &config) {
            return std::make_shared<SupabaseAuthClient>(config, http);
        };
        // The stored session expires an hour ahead, so opening the window can restore it as signed
        // in.
        if (signedIn) {
            AuthTokens tokens;
            tokens.accessToken = makeJwt(QStringLiteral("user-1"), storedEmail, QDateTime::currentDateTimeUtc().addSecs(3600));
            tokens.refreshToken = QStringLiteral("refresh");
            tokens.expiresAt = QDateTime::currentDateTimeUtc().addSecs(3600);
            tokens.userID = QStringLiteral("user-1");
            tokens.email = storedEmail;
            (void)app.keychain->set(tokens.toStoredJson(), KeychainAccounts::service, KeychainAccounts::qorCloudSession);
        }
        // The fake defaults to all granted; denying accessibility alone is enough to send sign-in
        // to the permissions screen.
        if (!allGranted)
            checker->statuses.accessibility = PermissionStatus::denied;
        // The state is made only after the preferences, client factory and stored session are in
        // place.
        state = &app.make();
        permissions = std::make_unique<PermissionsManager>(checker, nullptr);
        // Browser sign-ins go through webAuth, which the test answers or cancels itself.
        browser = std::make_unique<BrowserSignIn>(
            state->auth(), webAuth, http,
            GoogleOAuthClient{QStringLiteral("123-abc.apps.googleusercontent.com"),
                              QUrl(QStringLiteral("https://accounts.example/o/oauth2/v2/auth")),
                              QUrl(QStringLiteral("http://127.0.0.1:9/token"))},
            QUrl(QStringLiteral("https://site.example/auth/apple/")));
        // The controller reaches the engine through a callback returning a reference, and it
        // receives the state, permissions, router and fake desktop appearance.
        controller = std::make_unique<MainWindowController>([this]() -> QQmlEngine & { return engine; }, *state,
                                                            *permissions, router, &desktop);
        controller->setBrowserSignIn(browser.get());
    }

    // Returns null while the controller has no window yet, and also when no item has the name.
    QQuickItem *item(const QString &name) const
    {
        QQuickWindow *window = controller->window();
        return window ? findItem(window->contentItem(), name) : nullptr;
    }

    // Fails the test when the item is missing, hidden or disabled, and otherwise clicks its centre
    // mapped to window coordinates.
    void click(const QString &name) const
    {
        QQuickItem *target = item(name);
        QVERIFY2(target, qPrintable(name));
        QVERIFY2(target->isVisible() && target->isEnabled(), qPrintable(name));
        QTest::mouseClick(controller->window(), Qt::LeftButton, {},
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    }

    // Declaration order is construction order: the server, http and app exist before the state and
    // permissions, and the engine exists before the controller. Destruction runs in reverse, so
    // the controller goes first.
    FakeAuthServer server;
    HttpClient http;
    AppStateFixture app;
    AppState *state = nullptr;
    std::shared_ptr<FakePermissionChecker> checker = std::make_shared<FakePermissionChecker>();
    std::unique_ptr<PermissionsManager> permissions;
    FakeWebAuthSession webAuth;
    std::unique_ptr<BrowserSignIn> browser;
    MainWindowRouter router;
    FakeSystemAppearance desktop;
    QQmlEngine engine;
    std::unique_ptr<MainWindowController> controller;
};

} // namespace

// Runs against real QML windows, with the fake service reached over the loopback HTTP client.
class SignInWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // Runs before every test function; any warning matching QML, qrc or binding text fails the
        // test.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("qrc:|\\.qml|QML|[Bb]inding")));
    }

    void passwordSignInMovesTheWindowOn_data()
    {
        QTest::addColumn<bool>("allGranted");
        QTest::addColumn<MainWindowShell::Screen>("next");
        QTest::newRow("a permission missing") << false << MainWindowShell::Screen::permissions;
        // With every permission granted, sign-in lands straight on the sidebar.
        QTest::newRow("all granted") << true << MainWindowShell::Screen::sidebar;
    }

    void passwordSignInMovesTheWindowOn()
    {
        QFETCH(bool, allGranted);
        QFETCH(MainWindowShell::Screen, next);
        SignInWindow window(allGranted);
        window.server.addUser(QStringLiteral("ada@example.com"), QStringLiteral("correct horse"));
        window.controller->openMainWindow();
        // An empty load error shows the QML loaded; its text is printed if it did not.
        QVERIFY2(window.controller->loadError().isEmpty(), qPrintable(window.controller->loadError()));
        QQuickWindow *quick = window.controller->window();
        QVERIFY(QTest::qWaitForWindowExposed(quick));
        // With no stored session, the window settles on the welcome screen.
        QTRY_COMPARE(window.controller->shell()->screen(), MainWindowShell::Screen::welcome);

        // The cursor starts in the e-mail field; Return moves it on; Return in the password signs in.
        QTRY_VERIFY(window.item(QStringLiteral("emailField"))->hasActiveFocus());
        type(quick, QStringLiteral("Ada@Example.com"));
        QTest::keyClick(quick, Qt::Key_Return);
        QVERIFY(window.item(QStringLiteral("passwordField"))->hasActiveFocus());
        type(quick, QStringLiteral("correct"));
        // The partial password shows the hint and disables the button.
        QVERIFY(window.item(QStringLiteral("passwordHint"))->isVisible());
        QVERIFY(!window.item(QStringLiteral("signInButton"))->isEnabled());
        // Return on an invalid form starts nothing, as the hidden spinner shows.
        QTest::keyClick(quick, Qt::Key_Return); // not yet a valid form: nothing starts
        QVERIFY(!window.item(QStringLiteral("noticeSpinner"))->isVisible());
        type(quick, QStringLiteral(" horse"));
        QVERIFY(!window.item(QStringLiteral("passwordHint"))->isVisible());
        QTest::keyClick(quick, Qt::Key_Return);

        QTRY_COMPARE_WITH_TIMEOUT(window.controller->shell()->screen(), next, waitMs);
        QCOMPARE(window.state->auth().email(), QStringLiteral("ada@example.com"));
        // Exactly one password grant reached the service, so the earlier Return sent none.
        QCOMPARE(window.server.count(QStringLiteral("/auth/v1/token"), QStringLiteral("password")), 1);
    }

    void wrongPasswordShowsItsNotice()
    {
        SignInWindow window(true);
        window.server.addUser(QStringLiteral("ada@example.com"), QStringLiteral("correct horse"));
        window.controller->openMainWindow();
        QTRY_VERIFY(window.item(QStringLiteral("emailField")));
        QTRY_VERIFY(window.item(QStringLiteral("emailField"))->hasActiveFocus());
        type(window.controller->window(), QStringLiteral("ada@example.com"));
        // Focus is moved directly instead of through Return.
        window.item(QStringLiteral("passwordField"))->forceActiveFocus();
        type(window.controller->window(), QStringLiteral("battery staple"));
        // The typed password cannot be copied out of its field.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QQuickItem *password = window.item(QStringLiteral("passwordField"));
        // The field's own methods are called by name: copy and cut must leave both the clipboard
        // and the text unchanged.
        QMetaObject::invokeMethod(password, "selectAll");
        QMetaObject::invokeMethod(password, "copy");
        QMetaObject::invokeMethod(password, "cut");
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
        QCOMPARE(password->property("text").toString(), QStringLiteral("battery staple"));

        window.click(QStringLiteral("signInButton"));
        QQuickItem *notice = window.item(QStringLiteral("noticeText"));
        // The notice waits on the failed round trip, and the window stays on welcome with the
        // button usable again.
        QTRY_VERIFY_WITH_TIMEOUT(notice->isVisible(), waitMs);
        QCOMPARE(notice->property("text").toString(), QStringLiteral("Wrong email or password."));
        QCOMPARE(window.controller->shell()->screen(), MainWindowShell::Screen::welcome);
        QVERIFY(window.item(QStringLiteral("signInButton"))->isEnabled());
    }

    // The browser wait shows where to continue and a Cancel that ends it quietly.
    void browserWaitOffersCancel()
    {
        SignInWindow window(true);
        window.controller->openMainWindow();
        QTRY_VERIFY(window.item(QStringLiteral("continueWith-google")));
        QVERIFY(QTest::qWaitForWindowExposed(window.controller->window()));
        window.click(QStringLiteral("continueWith-google"));
        // Clicking starts the browser wait at once, without an event-loop turn.
        QVERIFY(window.webAuth.isWaiting());
        QTRY_VERIFY(window.item(QStringLiteral("cancelBrowser"))->isVisible());
        QVERIFY(window.item(QStringLiteral("noticeSpinner"))->isVisible());
        // The form is disabled for as long as the browser wait lasts.
        QVERIFY(!window.item(QStringLiteral("emailField"))->isEnabled());
        window.click(QStringLiteral("cancelBrowser"));
        // Cancel ends the wait at once; no notice follows.
        QVERIFY(!window.webAuth.isWaiting());
        QTRY_VERIFY(!window.item(QStringLiteral("noticeSpinner"))->isVisible());
        QVERIFY(!window.item(QStringLiteral("noticeText"))->isVisible());
        QVERIFY(window.item(QStringLiteral("emailField"))->isEnabled());
    }

    void accountPageSignsOut_data()
    {
        QTest::addColumn<std::optional<QString>>("email");
        QTest::addColumn<QString>("title");
        QTest::newRow("with an address") << std::optional<QString>(QStringLiteral("ada@example.com"))
                                         << QStringLiteral("ada@example.com");
        // With no address in the token, the row title falls back to "Signed in".
        QTest::newRow("without one") << std::optional<QString>() << QStringLiteral("Signed in");
    }

    void accountPageSignsOut()
    {
        QFETCH(std::optional<QString>, email);
        QFETCH(QString, title);
        SignInWindow window(true, true, email);
        window.controller->openMainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window.controller->window()));
        // The stored session restores straight to the sidebar.
        QTRY_COMPARE(window.controller->shell()->screen(), MainWindowShell::Screen::sidebar);
        window.controller->shell()->showAccount();
        QTRY_VERIFY(window.item(QStringLiteral("accountAction")));
        QQuickItem *row = window.item(QStringLiteral("accountPageRow"));
        QCOMPARE(row->property("title").toString(), title);
        QCOMPARE(window.item(QStringLiteral("accountAction"))->property("text").toString(), QStringLiteral("Sign out"));

        window.click(QStringLiteral("accountAction"));
        QTRY_COMPARE_WITH_TIMEOUT(window.controller->shell()->screen(), MainWindowShell::Screen::welcome, waitMs);
        QVERIFY(!window.state->auth().isSignedIn());
        QVERIFY(!window.controller->shell()->showingAccount());
        // Nothing is left to restore: a new opening shows the welcome screen again.
        QVERIFY(!window.app.keychain->get(KeychainAccounts::service, KeychainAccounts::qorCloudSession).value());
        // Neither restoring nor signing out sent any request to the fake service.
        QCOMPARE(window.server.http().requestCount(), 0);
    }
};

// Needs a full GUI application for real windows, unlike the two GUI-less tests.
QTEST_MAIN(SignInWindowTest)
#include "SignInWindowTest.moc"
