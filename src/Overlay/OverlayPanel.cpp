#include "Overlay/OverlayPanel.h"

#include "Overlay/OverlayModel.h"
#include "Overlay/OverlayScreenChoice.h"
#include "Platform/DesktopCompositing.h"
#include "Support/FreedMemory.h"
#include "Support/Log.h"
#include "Theme/UpdateHold.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPainterPath>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSurfaceFormat>
#include <QTimer>

#include <atomic>
#include <utility>

namespace murvane {

namespace {

// The view comes from the "Murvane" module by import; the executable links the module statically.
const QByteArray rootSource = "import Murvane\nOverlayRoot {}\n";

// A cold shader cache on a loaded machine took 11 s to draw the first frame.
constexpr std::chrono::seconds preparingLimit{30};

} // namespace

OverlayPanel::OverlayPanel(QQmlEngine &engine, OverlayModel &model, DesktopCompositing *compositing,
                           FocusedWindowGeometry focusedWindow)
    : m_compositing(compositing)
    , m_focusedWindow(std::move(focusedWindow))
    , m_window(std::make_unique<QQuickWindow>())
{
    // Out of the window manager's hands altogether (override-redirect on X11): some activate or
    // focus any window they manage, whatever it says about focus.
    m_window->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                       | Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput
                       | Qt::BypassWindowManagerHint);
    m_window->setTitle(QStringLiteral("Murvane overlay"));
    QSurfaceFormat format = m_window->format();
    format.setAlphaBufferSize(8);
    m_window->setFormat(format);
    m_window->setColor(Qt::transparent);
    m_window->resize(width, height);
    m_window->setMinimumSize(QSize(width, height));
    m_window->setMaximumSize(QSize(width, height));

    QQmlComponent component(&engine);
    component.setData(rootSource, QUrl(QStringLiteral("qrc:/murvane/OverlayPanel.qml")));
    // Creating from a component that did not load (the module missing) would crash.
    QObject *created = component.isReady()
        ? component.createWithInitialProperties({{QStringLiteral("model"), QVariant::fromValue(&model)}})
        : nullptr;
    m_root.reset(qobject_cast<QQuickItem *>(created));
    if (!m_root) {
        delete created;
        m_loadError = component.errorString().trimmed();
        if (m_loadError.isEmpty())
            m_loadError = QStringLiteral("OverlayRoot is not an item");
        Log::glow().error(QStringLiteral("overlay view not loaded: %1").arg(m_loadError));
        return;
    }
    m_root->setParentItem(m_window->contentItem());
}

OverlayPanel::~OverlayPanel()
{
    QObject::disconnect(m_maskFollower);
    QObject::disconnect(m_preparedSync);
    QObject::disconnect(m_preparedFrame);
    // The view goes before the window that shows it.
    m_root.reset();
    m_window.reset();
}

void OverlayPanel::beginFirstDrawing()
{
    m_preparing = true;
    placeOnScreen();
    followCompositing();
    // Everything the panel can draw, the wave and a caption among them, but out of sight: one
    // pixel of the wave's bottom edge is all the window's shape lets through, and the window
    // system must show some of it for the window to be drawn at all.
    m_root->setProperty("preparing", true);
    QObject::disconnect(m_maskFollower);
    m_window->setMask(QRegion(width / 2, height - 1, 1, 1));
    // A window's first frame is drawn while the main thread waits for it (the threaded render
    // loop does so on expose): without the view it is only the graphics context and a clear. The
    // view comes in the next frame, which the render thread draws, shaders compiled and all,
    // while the main thread goes on.
    m_root->setVisible(false);
    m_preparingTime.start();
    m_framesWithView = 0;
    // Both on the render thread (on this one with a render loop that has none). The main thread
    // waits while a frame is synchronised, so the view can be looked at then.
    m_updateHold = std::make_unique<UpdateHold>(*m_window);
    m_preparedSync = QObject::connect(
        m_window.get(), &QQuickWindow::afterSynchronizing, m_window.get(),
        [this] {
            m_frameHasView = m_root->isVisible();
            if (m_frameHasView)
                m_updateHold->hold();
        },
        Qt::DirectConnection);
    m_preparedFrame = QObject::connect(
        m_window.get(), &QQuickWindow::frameSwapped, m_window.get(),
        [this] {
            QMetaObject::invokeMethod(
                m_window.get(), [this, withView = m_frameHasView] { preparedFrameSwapped(withView); },
                Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    m_window->show();
    // A window system that never shows it (no screen) gets no frame: the panel is then shown, or
    // put away, as it is.
    QTimer::singleShot(preparingLimit, m_window.get(), [this] {
        if (!m_preparing)
            return;
        Log::glow().notice(QStringLiteral("overlay: not drawn out of sight in time; shown as it is"));
        endFirstDrawing();
    });
}

void OverlayPanel::preparedFrameSwapped(bool withView)
{
    if (!m_preparing)
        return;
    m_updateHold->release();
    if (!withView) {
        // Still; nothing in the view moves while it prepares, so this one frame is all the render
        // thread is asked for until it is drawn.
        m_root->setVisible(true);
        return;
    }
    // Once more, cheaply now: what the first drawing left to update is done here and not in the
    // frame that shows the panel, which took some 20 ms longer without it.
    if (++m_framesWithView < 2) {
        m_window->update();
        return;
    }
    Log::glow().notice(QStringLiteral("overlay: drawn out of sight in %1 ms").arg(m_preparingTime.elapsed()));
    endFirstDrawing();
}

void OverlayPanel::endFirstDrawing()
{
    if (!m_preparing)
        return;
    m_preparing = false;
    QObject::disconnect(m_preparedSync);
    QObject::disconnect(m_preparedFrame);
    // Synchronising happens while this thread waits: disconnected now, it is not used again.
    if (m_updateHold) {
        m_updateHold->release();
        m_updateHold.reset();
    }
    m_root->setVisible(true);
    m_root->setProperty("preparing", false);
    // The shape is the view's again.
    m_window->setMask(QRegion());
    m_mask = QRegion();
    m_maskParts.clear();
    followCompositing(true);
    // Hiding it now, had the take ended meanwhile, waits for no frame: none is being drawn.
    if (m_wanted)
        show();
    else
        m_window->hide();
}

void OverlayPanel::placeOnScreen()
{
    // No screen at all (a headless moment): show it where it was.
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return;
    // The screen of the window that has the keyboard focus, which is where the user is typing.
    QList<QRect> areas;
    for (const QScreen *each : screens)
        areas.append(each->geometry());
    const std::optional<QRect> focused = m_focusedWindow ? m_focusedWindow() : std::nullopt;
    const qsizetype chosen = OverlayScreenChoice::screenFor(focused, areas, QCursor::pos());
    QScreen *screen = chosen >= 0 ? screens.at(chosen) : QGuiApplication::primaryScreen();
    const QRect area = screen->availableGeometry();
    m_window->setScreen(screen);
    m_window->setPosition(area.x() + (area.width() - width) / 2, area.y() + area.height() - bottomMargin - height);
}

void OverlayPanel::orderFront()
{
    if (!m_root)
        return;
    m_wanted = true;
    // The first show draws the panel out of sight first and shows it once drawn; a show meanwhile
    // waits for that.
    if (!m_drawnOnce) {
        m_drawnOnce = true;
        beginFirstDrawing();
        return;
    }
    if (!m_preparing)
        show();
}

void OverlayPanel::show()
{
    placeOnScreen();
    followCompositing();
    // show() never asks for activation, and no window manager handles the window. Nor does one
    // keep it above: it is raised at every show.
    m_window->show();
    m_window->raise();
}

void OverlayPanel::orderOut()
{
    m_wanted = false;
    // Hiding while the render thread draws the first frames would wait for them; it hides when
    // they are done.
    if (m_preparing)
        return;
    m_window->hide();
    // Glyph and texture caches come back with the next show; the scene and its graphics context
    // stay, so the next take's overlay appears at once.
    m_window->releaseResources();
    FreedMemory::returnToSystemSoon();
}

void OverlayPanel::followCompositing(bool again)
{
    const bool opaque = m_compositing && !m_compositing->isCompositing();
    if (opaque == m_opaque && !again)
        return;
    m_opaque = opaque;
    m_root->setProperty("opaque", opaque);
    QObject::disconnect(m_maskFollower);
    if (!opaque) {
        m_mask = QRegion();
        m_maskParts.clear();
        m_window->setMask(m_mask);
        Log::glow().notice(QStringLiteral("overlay: the desktop composites; transparent panel"));
        return;
    }
    Log::glow().notice(QStringLiteral("overlay: no compositing manager; opaque plate, window cut to its shape"));
    m_plate = m_root->findChild<QQuickItem *>(QStringLiteral("overlayPlate"));
    m_bubble = m_root->findChild<QQuickItem *>(QStringLiteral("captionBubble"));
    m_maskParts.clear();
    // The caption's bubble grows and shrinks with its text: the shape follows before each frame.
    m_maskFollower = QObject::connect(m_window.get(), &QQuickWindow::afterAnimating, m_window.get(),
                                      [this] { updateMask(); });
    updateMask();
}

QList<OverlayPanel::ShapePart> OverlayPanel::opaqueParts() const
{
    QList<ShapePart> parts;
    for (const QQuickItem *item : {m_plate.data(), m_bubble.data()}) {
        if (!item || !item->isVisible() || item->width() <= 0 || item->height() <= 0)
            continue;
        parts.append({item->mapRectToScene(QRectF(0, 0, item->width(), item->height())),
                      item->property("radius").toReal()});
    }
    return parts;
}

void OverlayPanel::updateMask()
{
    // Asked before every frame: the region is built again only when a part moved or changed size.
    const QList<ShapePart> parts = opaqueParts();
    if (parts == m_maskParts && !m_mask.isEmpty())
        return;
    m_maskParts = parts;
    QRegion shape;
    for (const ShapePart &part : parts) {
        QPainterPath outline;
        outline.addRoundedRect(part.rect, part.radius, part.radius);
        shape += QRegion(outline.toFillPolygon().toPolygon());
    }
    // Before the view has laid itself out: at least the wave's place, so no frame shows the whole
    // window.
    if (shape.isEmpty())
        shape = QRegion((width - 340) / 2, height - 90, 340, 90);
    if (shape == m_mask)
        return;
    m_mask = shape;
    m_window->setMask(m_mask);
}

} // namespace murvane
