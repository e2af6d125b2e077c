#include "Application/MurvaneApp.h"

#include "Auth/WebAuthSession.h"
#include "MainWindow/MainWindowController.h"
#include "Support/Log.h"
#include "Tray/TrayShell.h"

#include <QCoreApplication>
#include <QQuickWindow>

namespace murvane {

MurvaneApp::MurvaneApp(const PlatformBackends &platform, AppRoot::Options options,
                       AppDelegate::Environment environment, QObject *parent)
    : QObject(parent)
    , m_root(std::make_unique<AppRoot>(platform, std::move(options)))
    , m_delegate(std::make_unique<AppDelegate>(*m_root, std::move(environment)))
{
    if (TrayShell *tray = m_root->shell()) {
        connect(tray, &TrayShell::openMainRequested, this,
                [this](std::optional<SidebarSection> section) { m_delegate->openMainWindow(section); });
        connect(tray, &TrayShell::quitRequested, this, &MurvaneApp::quit);
    }
    connect(&m_root->mainWindow(), &MainWindowController::quitRequested, this, &MurvaneApp::quit);
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
            [this] { m_delegate->applicationWillTerminate(); });
}

MurvaneApp::~MurvaneApp()
{
    // The delegate runs over the root: it goes first.
    m_delegate.reset();
}

void MurvaneApp::launch()
{
    m_delegate->applicationWillFinishLaunching();
    m_delegate->applicationDidFinishLaunching();
    // The window can be opened from now on; a request made during the launch is carried out here.
    MainWindowController &window = m_root->mainWindow();
    m_delegate->setActivateAction([&window] {
        if (window.isOpen())
            window.openMainWindow();
    });
    m_delegate->setOpenMainWindowAction([&window] { window.openMainWindow(); });
}

void MurvaneApp::reopen()
{
    m_delegate->applicationShouldHandleReopen(isMainWindowVisible());
}

bool MurvaneApp::handleCallbackUrl(const QUrl &url)
{
    const bool taken = m_root->webAuthSession().handleCallback(url);
    if (!taken)
        Log::stt().notice(QStringLiteral("a sign-in callback arrived while no sign-in waits; ignored"));
    return taken;
}

void MurvaneApp::quit()
{
    Log::coordinator().notice(QStringLiteral("quit asked for"));
    QCoreApplication::quit();
}

bool MurvaneApp::isMainWindowVisible() const
{
    const QQuickWindow *window = m_root->mainWindow().window();
    return window && window->isVisible() && window->visibility() != QWindow::Minimized;
}

} // namespace murvane
