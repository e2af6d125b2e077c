#pragma once
// Opens and raises the one main window, on a requested section when one is given. The QML scene
// (its window, view and root model, made in the application's one QML engine) is made when the
// window opens and released when it closes, so nothing of the window's keeps running while it is
// closed; the router's section outlives it.

#include "Settings/SidebarSection.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QQmlEngine;
class QQuickWindow;

namespace murvane {

class AppState;
class BrowserSignIn;
class MainWindowRouter;
class MainWindowShell;
class PermissionsManager;
class SettingsServices;
class SystemAppearance;
class WindowCoverage;

class MainWindowController final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainWindowController)

public:
    // The application's QML engine, asked for when the window first opens (it may not exist
    // before); it outlives the controller.
    using EngineSource = std::function<QQmlEngine &()>;

    // `desktop` may be null (a light desktop with motion).
    MainWindowController(EngineSource engine, AppState &state, PermissionsManager &permissions,
                         MainWindowRouter &router, SystemAppearance *desktop, QObject *parent = nullptr);
    ~MainWindowController() override;

    // What the settings page of every later opening uses; may be left unset (no microphones, no
    // file manager).
    void setSettingsServices(SettingsServices *services) { m_settingsServices = services; }

    // Switches to `section` when given and different, then shows the window (making its scene
    // when there is none) and asks for it to be brought forward.
    void openMainWindow(std::optional<SidebarSection> section = std::nullopt);
    // Shows the window without taking the keyboard from the window the user is in, for an opening
    // nobody asked for just then (at login, once no tray came); an open window is left as it is.
    void showWithoutFocus();
    // The welcome screen's browser sign-ins; it outlives the controller. Takes effect at the next
    // opening.
    void setBrowserSignIn(BrowserSignIn *signIn) { m_browserSignIn = signIn; }
    // Tells the window when other windows cover it whole (its views then stop what only moves);
    // it outlives the controller. Set before the first opening.
    void setWindowCoverage(WindowCoverage *coverage);
    // Closes the window; its scene is released.
    void closeMainWindow();
    // Stores an edit still open in the window (before quitting, which takes the page first).
    void endEdits();

    bool isOpen() const;
    // Whether the open window's view has been drawn (its first frames leave it out).
    bool isDrawn() const;
    // While open: the window and its root model; null otherwise.
    QQuickWindow *window() const;
    MainWindowShell *shell() const;
    // Why the last opening showed nothing (the view did not load); empty when it did.
    QString loadError() const { return m_loadError; }

signals:
    void windowOpened();
    // The view is on screen, as isDrawn() says.
    void windowDrawn();
    // The user asked the window to quit the app.
    void quitRequested();
    // The scene is gone.
    void windowReleased();

private:
    struct Scene;

    // Opened by the user (not shown without focus at a login start): a keyring prompt may come.
    bool createScene(bool byTheUser = true);
    void drawViewAside(Scene &scene);
    // On the main thread, after a frame of the first drawing is on screen.
    void firstFrameSwapped(Scene &scene, bool withView);
    void endDrawingAside(Scene &scene);
    void release();
    void watchCoverage();

    const EngineSource m_engine;
    AppState &m_state;
    PermissionsManager &m_permissions;
    MainWindowRouter &m_router;
    SystemAppearance *m_desktop;
    SettingsServices *m_settingsServices = nullptr;
    BrowserSignIn *m_browserSignIn = nullptr;
    WindowCoverage *m_coverage = nullptr;
    std::unique_ptr<Scene> m_scene;
    QString m_loadError;
};

} // namespace murvane
