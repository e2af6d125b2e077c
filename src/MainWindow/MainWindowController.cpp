#include "MainWindow/MainWindowController.h"

#include "MainWindow/MainWindowRouter.h"
#include "MainWindow/MainWindowShell.h"
#include "Platform/WindowCoverage.h"
#include "Support/FreedMemory.h"
#include "Support/Log.h"
#include "Theme/UpdateHold.h"

#include <QPixmapCache>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <utility>

namespace murvane {

namespace {

// The view comes from the "Murvane" module by import; the executable links the module statically.
const QByteArray rootSource = "import Murvane\nMainWindowRoot {}\n";

// A window the window system never shows gets no frame; its view comes in all the same.
constexpr std::chrono::seconds drawingAsideLimit{10};

} // namespace

struct MainWindowController::Scene {
    // Released in reverse: the view, the window that shows it, then the model.
    std::unique_ptr<MainWindowShell> shell;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QQuickItem> root;
    // The native window the coverage reports on; 0 before it exists.
    quintptr coveredWindowId = 0;
    // The first drawing (MainWindowController::drawViewAside()).
    std::unique_ptr<UpdateHold> updateHold;
    QMetaObject::Connection firstSync;
    QMetaObject::Connection firstSwap;
    bool frameHasView = false; // render thread: whether the frame being drawn has the view
    bool drawn = false;
    // False while the window is one a login start showed without focus, until the user opens it.
    bool openedByTheUser = true;

    ~Scene()
    {
        QObject::disconnect(firstSync);
        QObject::disconnect(firstSwap);
        root.reset();
        window.reset();
        shell.reset();
    }
};

MainWindowController::MainWindowController(EngineSource engine, AppState &state, PermissionsManager &permissions,
                                           MainWindowRouter &router, SystemAppearance *desktop, QObject *parent)
    : QObject(parent)
    , m_engine(std::move(engine))
    , m_state(state)
    , m_permissions(permissions)
    , m_router(router)
    , m_desktop(desktop)
{
}

MainWindowController::~MainWindowController() = default;

void MainWindowController::setWindowCoverage(WindowCoverage *coverage)
{
    m_coverage = coverage;
    if (!coverage)
        return;
    connect(coverage, &WindowCoverage::coveredChanged, this, [this](quintptr windowId, bool covered) {
        if (!m_scene || m_scene->coveredWindowId != windowId)
            return;
        m_scene->window->setProperty(WindowCoverage::coveredProperty, covered);
        Log::coordinator().notice(covered ? QStringLiteral("main window covered whole by other windows: what only moves stops")
                                          : QStringLiteral("main window in sight again"));
    });
}

bool MainWindowController::isOpen() const
{
    return m_scene && m_scene->window->isVisible();
}

QQuickWindow *MainWindowController::window() const
{
    return m_scene ? m_scene->window.get() : nullptr;
}

MainWindowShell *MainWindowController::shell() const
{
    return m_scene ? m_scene->shell.get() : nullptr;
}

void MainWindowController::openMainWindow(std::optional<SidebarSection> section)
{
    if (section && m_router.selection() != *section)
        m_router.setSelection(*section);
    // A window closed a moment ago whose scene is not yet released opens afresh.
    if (m_scene && !m_scene->window->isVisible())
        release();
    if (!m_scene) {
        if (!createScene())
            return;
    } else if (!std::exchange(m_scene->openedByTheUser, true)) {
        // The user opens the window a login start showed: what an opening by the user asks for
        // (the keyring's prompt for a locked session) is asked now, once.
        m_scene->shell->openAsked(true);
    }
    QQuickWindow *window = m_scene->window.get();
    // A minimised window comes back as it was.
    if (window->windowStates() & Qt::WindowMinimized)
        window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->requestActivate();
    watchCoverage();
}

void MainWindowController::showWithoutFocus()
{
    if (isOpen())
        return;
    if (m_scene)
        release();
    if (!createScene(false))
        return;
    // Mapped with a zero user time: the window manager leaves the focus where it is.
    m_scene->window->setProperty("_q_showWithoutActivating", true);
    m_scene->window->show();
    m_scene->window->setProperty("_q_showWithoutActivating", QVariant());
    watchCoverage();
}

void MainWindowController::watchCoverage()
{
    // The native window exists once shown; however the window was opened, being covered whole
    // stops what moves in it.
    if (m_coverage && m_scene && !m_scene->coveredWindowId && m_coverage->watch(m_scene->window->winId()))
        m_scene->coveredWindowId = m_scene->window->winId();
}

void MainWindowController::closeMainWindow()
{
    if (m_scene)
        m_scene->window->close();
}

void MainWindowController::endEdits()
{
    if (m_scene)
        m_scene->shell->endEdits();
}

bool MainWindowController::createScene(bool byTheUser)
{
    auto scene = std::make_unique<Scene>();
    scene->shell = std::make_unique<MainWindowShell>(m_state, m_permissions, m_router, m_desktop);
    scene->shell->setSettingsServices(m_settingsServices);
    scene->shell->setBrowserSignIn(m_browserSignIn);
    // Queued: the app may go away with the window that asked.
    connect(scene->shell.get(), &MainWindowShell::quitRequested, this, &MainWindowController::quitRequested,
            Qt::QueuedConnection);
    scene->window = std::make_unique<QQuickWindow>();
    QQuickWindow *window = scene->window.get();
    window->setTitle(QStringLiteral("Murvane"));
    window->resize(MainWindowShell::defaultWidth, MainWindowShell::defaultHeight);
    window->setMinimumSize(QSize(MainWindowShell::minimumWidth, MainWindowShell::minimumHeight));

    QQmlComponent component(&m_engine());
    component.setData(rootSource, QUrl(QStringLiteral("qrc:/murvane/MainWindow.qml")));
    // Creating from a component that did not load (the module missing) would crash.
    QObject *created = component.isReady()
        ? component.createWithInitialProperties(
              {{QStringLiteral("shell"), QVariant::fromValue(scene->shell.get())}})
        : nullptr;
    scene->root.reset(qobject_cast<QQuickItem *>(created));
    if (!scene->root) {
        delete created;
        m_loadError = component.errorString().trimmed();
        if (m_loadError.isEmpty())
            m_loadError = QStringLiteral("MainWindowRoot is not an item");
        Log::coordinator().error(QStringLiteral("main window not loaded: %1").arg(m_loadError));
        return false;
    }
    m_loadError.clear();
    QQuickItem *root = scene->root.get();
    root->setParentItem(window->contentItem());
    root->setSize(window->size());
    connect(window, &QQuickWindow::widthChanged, root, [root](int width) { root->setWidth(width); });
    connect(window, &QQuickWindow::heightChanged, root, [root](int height) { root->setHeight(height); });
    // Closing hides the window; the scene goes once control is back in the event loop.
    connect(window, &QWindow::visibleChanged, this, [this](bool visible) {
        if (!visible)
            QMetaObject::invokeMethod(this, &MainWindowController::release, Qt::QueuedConnection);
    });
    drawViewAside(*scene);
    scene->openedByTheUser = byTheUser;
    m_scene = std::move(scene);
    m_scene->shell->openAsked(byTheUser);
    emit windowOpened();
    return true;
}

void MainWindowController::drawViewAside(Scene &scene)
{
    // The threaded render loop holds the main thread at a window's first exposure until the first
    // frame is on screen; with the view in it, that frame compiles every shader the view uses
    // (seconds with a software renderer on a busy machine), and nothing else of the app's on this
    // thread, a quit included, gets a turn meanwhile. So the first frame leaves the view out (the
    // graphics context and a clear in the canvas colour), and the next one, which brings it in, is
    // drawn by the render thread while this thread goes on; the window's update requests wait
    // until it is done. Transparent, not hidden: the view keeps the focus and the accessibility
    // tree it has.
    QQuickWindow *window = scene.window.get();
    QQuickItem *root = scene.root.get();
    root->setOpacity(0);
    scene.updateHold = std::make_unique<UpdateHold>(*window);
    Scene *drawing = &scene;
    scene.firstSync = connect(
        window, &QQuickWindow::afterSynchronizing, window,
        [drawing, root] {
            // The main thread waits while a frame is synchronised: the view can be looked at now.
            drawing->frameHasView = root->opacity() > 0;
            if (drawing->frameHasView)
                drawing->updateHold->hold();
        },
        Qt::DirectConnection);
    scene.firstSwap = connect(
        window, &QQuickWindow::frameSwapped, window,
        [this, drawing, window] {
            // Dropped with the window, should the scene go first.
            QMetaObject::invokeMethod(
                window, [this, drawing, withView = drawing->frameHasView] { firstFrameSwapped(*drawing, withView); },
                Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    QTimer::singleShot(drawingAsideLimit, window, [this, drawing] { endDrawingAside(*drawing); });
}

void MainWindowController::firstFrameSwapped(Scene &scene, bool withView)
{
    if (scene.drawn)
        return;
    scene.updateHold->release();
    if (withView)
        endDrawingAside(scene);
    else
        scene.root->setOpacity(1);
}

void MainWindowController::endDrawingAside(Scene &scene)
{
    if (scene.drawn)
        return;
    scene.drawn = true;
    // No frame is being synchronised while this thread runs: the hold is not in use.
    disconnect(scene.firstSync);
    disconnect(scene.firstSwap);
    scene.updateHold->release();
    scene.updateHold.reset();
    scene.root->setOpacity(1);
    emit windowDrawn();
}

bool MainWindowController::isDrawn() const
{
    return m_scene && m_scene->drawn;
}

void MainWindowController::release()
{
    if (!m_scene || m_scene->window->isVisible())
        return;
    if (m_coverage && m_scene->coveredWindowId)
        m_coverage->forget(m_scene->coveredWindowId);
    m_scene.reset();
    // What only the window used goes back: its compiled views and the script objects it left.
    QQmlEngine &engine = m_engine();
    engine.collectGarbage();
    engine.trimComponentCache();
    QPixmapCache::clear();
    emit windowReleased();
    // Objects the scene handed to deleteLater() are gone only after this turn of the event loop;
    // what they freed is given back to the system after that.
    QTimer::singleShot(std::chrono::milliseconds(500), this, [this] {
        if (m_scene)
            return;
        m_engine().collectGarbage();
        m_engine().trimComponentCache();
        FreedMemory::returnToSystemSoon();
    });
}

} // namespace murvane
