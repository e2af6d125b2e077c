#pragma once
// What the main window is built over in tests: the central state in a temporary home, the
// permissions over a fake checker, the router, a desktop appearance set by hand and the QML
// engine. A stored session makes the opening signed in. Header-only, like AppStateFixture.

#include "App/PermissionsManager.h"
#include "Auth/AuthTokens.h"
#include "MainWindow/MainWindowController.h"
#include "MainWindow/MainWindowRouter.h"
#include "Platform/SystemAppearance.h"
#include "testlib/AppStateFixture.h"
#include "testlib/FakePermissionChecker.h"
#include "testlib/FakeSystemAppearance.h"

#include <QDateTime>
#include <QQmlEngine>

#include <functional>
#include <memory>

namespace murvane::test {

struct MainWindowFixtureOptions {
    bool signedIn = true;
    bool allGranted = true;
    std::optional<QString> email = QStringLiteral("ada.lovelace@example.com");
    // A sign-in service set up; without one this build cannot sign in.
    bool accountService = true;
    // Runs before the central state is built: a test's own keyring, sign-in service or settings.
    std::function<void(AppStateFixture &)> prepare;
};

struct MainWindowFixture {
    using Options = MainWindowFixtureOptions;

    MainWindowFixture()
        : MainWindowFixture(Options())
    {
    }

    explicit MainWindowFixture(const Options &options)
    {
        if (options.signedIn) {
            AuthTokens tokens;
            tokens.accessToken = QStringLiteral("header.payload.signature");
            tokens.refreshToken = QStringLiteral("refresh");
            tokens.expiresAt = QDateTime::currentDateTimeUtc().addSecs(3600);
            tokens.userID = QStringLiteral("user-1");
            tokens.email = options.email;
            (void)app.keychain->set(tokens.toStoredJson(), KeychainAccounts::service, KeychainAccounts::qorCloudSession);
        }
        if (!options.allGranted)
            checker->statuses.accessibility = PermissionStatus::denied;
        if (options.accountService) {
            app.preferences.setSupabaseURL(QStringLiteral("https://auth.example.org"));
            app.preferences.setSupabasePublishableKey(QStringLiteral("publishable-key"));
        }
        if (options.prepare)
            options.prepare(app);
        state = &app.make();
        permissions = std::make_unique<PermissionsManager>(checker, nullptr);
    }

    AppStateFixture app;
    AppState *state = nullptr;
    std::shared_ptr<FakePermissionChecker> checker = std::make_shared<FakePermissionChecker>();
    std::unique_ptr<PermissionsManager> permissions;
    MainWindowRouter router;
    FakeSystemAppearance desktop;
    QQmlEngine engine;
    MainWindowController::EngineSource engineSource = [this]() -> QQmlEngine & { return engine; };
};

} // namespace murvane::test
