#include "Application/MurvaneApp.h"

#include "Application/ProcessEnd.h"

#include "Auth/WebAuthSession.h"
#include "MainWindow/MainWindowController.h"
#include "Platform/Linux/SingleInstance.h"
#include "Support/Log.h"
#include "Tray/TrayShell.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QQuickWindow>

namespace murvane {

namespace {

// The delegate's quit (after a relaunch) goes the app's one way.
AppDelegate::Environment quittingThrough(AppDelegate::Environment environment, MurvaneApp *app)
{
    environment.quit = [app] { app->quit(); };
    return environment;
}

} // namespace

MurvaneApp::MurvaneApp(const PlatformBackends &platform, AppRoot::Options options,
                       AppDelegate::Environment environment, QObject *parent)
    : QObject(parent)
    , m_root(std::make_unique<AppRoot>(platform, std::move(options)))
    , m_endEventLoop(environment.quit ? environment.quit : [] { QCoreApplication::quit(); })
    , m_delegate(std::make_unique<AppDelegate>(*m_root, quittingThrough(std::move(environment), this)))
{
    if (TrayShell *tray = m_root->shell()) {
        connect(tray, &TrayShell::openMainRequested, this,
                [this](std::optional<SidebarSection> section) { m_delegate->openMainWindow(section); });
        connect(tray, &TrayShell::quitRequested, this, &MurvaneApp::quit);
    }
    connect(&m_root->mainWindow(), &MainWindowController::quitRequested, this, &MurvaneApp::quit);
    // The display gone (a logout where X ends first, an X crash): the files need none.
    ProcessEnd::setLostDisplayEnding([this] { endWithoutDisplay(); },
                                     [this](QDeadlineTimer deadline) { return m_root->endWithoutMainThread(deadline); });
    // Ended some other way (the session manager): the same first part, waited for here, where
    // everything still stands.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] {
        if (m_quitting)
            return;
        QEventLoop loop;
        bool over = false;
        beginQuit([&loop, &over] {
            over = true;
            loop.quit();
        });
        if (!over)
            loop.exec();
    });
}

MurvaneApp::~MurvaneApp()
{
    ProcessEnd::setLostDisplayEnding({}, {});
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
    m_delegate->setShowWithoutFocusAction([&window] { window.showWithoutFocus(); });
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
    if (m_quitting)
        return;
    beginQuit([this] { m_endEventLoop(); });
}

QDeadlineTimer MurvaneApp::workersDeadline() const
{
    const QElapsedTimer &started = m_root->quitStarted();
    const qint64 limit = AppRoot::QuitTimes::workers.count();
    return QDeadlineTimer(started.isValid() ? std::max<qint64>(limit - started.elapsed(), 0) : limit);
}

void MurvaneApp::serveLaunches(SingleInstance &instance)
{
    connect(&instance, &SingleInstance::messageReceived, this, [this](const InstanceMessage &received) {
        if (received.kind == InstanceMessage::Kind::callback)
            handleCallbackUrl(received.url);
        else
            reopen();
    });
    connect(this, &MurvaneApp::quitting, &instance, &SingleInstance::setQuitting);
}

void MurvaneApp::beginQuit(std::function<void()> done)
{
    m_quitting = true;
    Log::coordinator().notice(QStringLiteral("quit requested"));
    // The window's page goes before the window hides: an open edit is stored while it stands, in
    // time for the files' last write.
    m_root->mainWindow().endEdits();
    emit quitting();
    m_delegate->applicationWillTerminate();
    m_root->prepareToQuit(std::move(done));
}

void MurvaneApp::endWithoutDisplay()
{
    m_quitting = true;
    // As any quit: the open edit is stored while its page stands, then the files are written.
    m_root->mainWindow().endEdits();
    m_root->endWithoutDisplay();
}

bool MurvaneApp::isMainWindowVisible() const
{
    const QQuickWindow *window = m_root->mainWindow().window();
    return window && window->isVisible() && window->visibility() != QWindow::Minimized;
}

} // namespace murvane
