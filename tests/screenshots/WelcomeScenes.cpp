/*
 * Renders the welcome screen and the account page from a fully wired main window. Each render
 * builds a fresh AppState fixture, a fake permission checker, a fake browser session and a
 * MainWindowController. It then opens the window and waits until it is drawn and past the loading
 * route. Welcome looks are reached through the form of the QML item named "welcomeScreen"; account
 * looks open the account page. The window is grabbed and closed, and everything is torn down when
 * render returns.
 */
#include "WelcomeScenes.h"

#include "App/AppState.h"
#include "App/PermissionsManager.h"
#include "Auth/AuthTokens.h"
#include "Auth/BrowserSignIn.h"
#include "Auth/GoogleNativeAuth.h"
#include "MainWindow/MainWindowController.h"
#include "MainWindow/MainWindowRouter.h"
#include "MainWindow/MainWindowShell.h"
#include "MainWindow/WelcomeController.h"
#include "Network/HttpClient.h"
#include "Platform/SystemAppearance.h"
#include "Settings/Preferences.h"
#include "testlib/AppStateFixture.h"
#include "testlib/FakePermissionChecker.h"
#include "testlib/FakeWebAuthSession.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

namespace murvane::screenshots {

namespace {

// empty leaves the form untouched; filled sets email and password; busy also starts a sign-in;
// error then fails that sign-in; the two account looks show the account page.
enum class Look { empty, filled, busy, error, accountWithoutEmail, accountWithoutService };

struct Sample {
    const char *name;
    Look look;
    // The window at its smallest: the card scrolls.
    bool narrow = false;
};

// The narrow sample also switches its scene size to the window's minimum in welcomeScenes.
const Sample samples[] = {
    {"welcome-empty", Look::empty},
    {"welcome-narrow", Look::empty, true},
    {"welcome-filled", Look::filled},
    {"welcome-busy", Look::busy},
    {"welcome-error", Look::error},
    {"account-without-email", Look::accountWithoutEmail},
    {"account-without-service", Look::accountWithoutService},
};

// Fixes the dark preference from the scene's palette instead of reading the desktop.
class FixedDesktop final : public SystemAppearance {
public:
    explicit FixedDesktop(bool dark) { setPrefersDark(dark); }
};

void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Depth-first, parent before children; returns the first item with that object name, or null.
QQuickItem *findItem(QQuickItem *item, const QString &name)
{
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = findItem(child, name))
            return found;
    return nullptr;
}

QImage render(const Sample &sample, const QPalette &palette)
{
    test::AppStateFixture app;
    // account-without-service skips the URL and key, so no service is configured.
    if (sample.look != Look::accountWithoutService) {
        // Never reached: the scenes only wait for a browser that the sample answers.
        app.preferences.setSupabaseURL(QStringLiteral("http://127.0.0.1:9"));
        app.preferences.setSupabasePublishableKey(QStringLiteral("sample-key"));
    }
    // Stores session tokens with a user ID but no email, so the account page has a user without an
    // address.
    if (sample.look == Look::accountWithoutEmail) {
        AuthTokens tokens;
        tokens.accessToken = QStringLiteral("sample.token.value");
        tokens.expiresAt = QDateTime::currentDateTimeUtc().addSecs(3600);
        tokens.userID = QStringLiteral("sample-user");
        (void)app.keychain->set(tokens.toStoredJson(), KeychainAccounts::service, KeychainAccounts::qorCloudSession);
    }
    // Built only after the preferences and keychain entry above are in place.
    AppState &state = app.make();
    PermissionsManager permissions(std::make_shared<test::FakePermissionChecker>(), nullptr);
    MainWindowRouter router;
    // Dark when the window colour's lightness is below 128: the dark palette's 0x2b2b2e is about
    // 44, the light one's 0xf4f4f6 about 245.
    FixedDesktop desktop(palette.color(QPalette::Window).lightness() < 128);
    QQmlEngine engine;
    HttpClient http;
    test::FakeWebAuthSession webAuth;
    const GoogleOAuthClient google{QStringLiteral("0-sample.apps.googleusercontent.com"),
                                   QUrl(QStringLiteral("https://accounts.invalid/o/oauth2/v2/auth")),
                                   QUrl(QStringLiteral("https://accounts.invalid/token"))};
    BrowserSignIn browser(state.auth(), webAuth, http, google, QUrl(QStringLiteral("https://site.invalid/auth/apple/")));

    // The controller is declared after the engine, so it is destroyed first and the engine
    // outlives it.
    MainWindowController controller([&engine]() -> QQmlEngine & { return engine; }, state, permissions, router,
                                    &desktop);
    controller.setBrowserSignIn(&browser);
    controller.openMainWindow();
    QQuickWindow *window = controller.window();
    if (!window)
        return {};
    if (sample.narrow)
        window->resize(MainWindowShell::minimumWidth, MainWindowShell::minimumHeight);
    QElapsedTimer clock;
    clock.start();
    // Waits up to 15 s until the window is exposed and drawn and has left the loading route.
    while ((!window->isExposed() || !controller.isDrawn() || controller.shell()->route() == FirstRunRoute::loading) && clock.elapsed() < 15000)
        wait(10);
    if (sample.look == Look::accountWithoutEmail || sample.look == Look::accountWithoutService) {
        controller.shell()->showAccount();
    } else {
        QQuickItem *screen = findItem(window->contentItem(), QStringLiteral("welcomeScreen"));
        // The screen item exposes its WelcomeController as the "form" property; a missing item or
        // form returns a null image.
        auto *form = screen ? qvariant_cast<WelcomeController *>(screen->property("form")) : nullptr;
        if (!form)
            return {};
        if (sample.look != Look::empty) {
            form->setEmail(QStringLiteral("ada.lovelace@example.com"));
            form->setPassword(QStringLiteral("analytical"));
        }
        // The fake session is left unanswered, so busy stays waiting on the browser.
        if (sample.look == Look::busy || sample.look == Look::error)
            form->startOAuth(QStringLiteral("google"));
        if (sample.look == Look::error)
            webAuth.answer(Failure{WebAuthError{WebAuthBrowserFailure{}}});
    }
    // Gives the window 400 ms to redraw after the changes.
    wait(400);
    const QImage image = window->grabWindow();
    // Closed, with a short event-loop run, before the locals go out of scope.
    controller.closeMainWindow();
    wait(50);
    return image;
}

} // namespace

QList<Scene> welcomeScenes()
{
    QList<Scene> scenes;
    for (const Sample &sample : samples) {
        // The scene size matches the size the window is given in render.
        const QSize size = sample.narrow ? QSize(MainWindowShell::minimumWidth, MainWindowShell::minimumHeight)
                                         : QSize(MainWindowShell::defaultWidth, MainWindowShell::defaultHeight);
        scenes.append({QString::fromUtf8(sample.name), size,
                       [&sample](const QPalette &palette) { return render(sample, palette); }});
    }
    return scenes;
}

} // namespace murvane::screenshots
