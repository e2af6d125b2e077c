#include "Application/MurvaneApp.h"

#include "App/AppState.h"
#include "App/PermissionsManager.h"
#include "App/TrayShell.h"
#include "Auth/WebAuthSession.h"
#include "MainWindow/MainWindowController.h"
#include "Support/Log.h"

#include <QCoreApplication>
#include <QQuickWindow>

namespace murvane {

MurvaneApp::MurvaneApp(const PlatformBackends &platform, AppRoot::Options options,
                       AppDelegate::Environment environment, QObject *parent)
    : QObject(parent)
    , m_delegate(std::make_unique<AppDelegate>(platform, std::move(options), std::move(environment)))
{
    AppRoot &root = m_delegate->root();
    m_mainWindow = std::make_unique<MainWindowController>(root.appState(), root.permissions(),
                                                          m_delegate->mainRouter(), &root.systemAppearance());

    if (TrayShell *tray = root.shell()) {
        connect(tray, &TrayShell::openMainRequested, this,
                [this](std::optional<SidebarSection> section) { m_delegate->openMainWindow(section); });
    }
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
            [this] { m_delegate->applicationWillTerminate(); });
}

MurvaneApp::~MurvaneApp()
{
    // The window shows the services: it goes first.
    m_mainWindow.reset();
}

void MurvaneApp::launch()
{
    m_delegate->applicationWillFinishLaunching();
    m_delegate->applicationDidFinishLaunching();
    // The window can be opened from now on; a request made during the launch is carried out here.
    m_delegate->setActivateAction([this] {
        if (m_mainWindow->isOpen())
            m_mainWindow->openMainWindow();
    });
    m_delegate->setOpenMainWindowAction([this] { m_mainWindow->openMainWindow(); });
}

void MurvaneApp::reopen()
{
    m_delegate->applicationShouldHandleReopen(isMainWindowVisible());
}

bool MurvaneApp::handleCallbackUrl(const QUrl &url)
{
    const bool taken = m_delegate->root().webAuthSession().handleCallback(url);
    if (!taken)
        Log::stt().notice(QStringLiteral("a sign-in callback arrived while no sign-in waits; ignored"));
    return taken;
}

bool MurvaneApp::isMainWindowVisible() const
{
    const QQuickWindow *window = m_mainWindow->window();
    return window && window->isVisible() && window->visibility() != QWindow::Minimized;
}

} // namespace murvane
