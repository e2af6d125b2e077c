#include "Overlay/OverlayPanel.h"

#include "Overlay/OverlayModel.h"
#include "Support/FreedMemory.h"
#include "Support/Log.h"

#include <QCursor>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSurfaceFormat>

namespace murvane {

namespace {

// The view comes from the "Murvane" module by import; the executable links the module statically.
const QByteArray rootSource = "import Murvane\nOverlayRoot {}\n";

} // namespace

OverlayPanel::OverlayPanel(QQmlEngine &engine, OverlayModel &model)
    : m_window(std::make_unique<QQuickWindow>())
{
    m_window->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                       | Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput);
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
    // The view goes before the window that shows it.
    m_root.reset();
    m_window.reset();
}

void OverlayPanel::orderFront()
{
    if (!m_root)
        return;
    // No screen at all (a headless moment): show it where it was.
    if (!QGuiApplication::screens().isEmpty()) {
        QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        const QRect area = screen->availableGeometry();
        m_window->setScreen(screen);
        m_window->setPosition(area.x() + (area.width() - width) / 2,
                              area.y() + area.height() - bottomMargin - height);
    }
    // show() never asks for activation, and the window's flags tell the window manager it takes
    // no focus.
    m_window->show();
    m_window->raise();
}

void OverlayPanel::orderOut()
{
    m_window->hide();
    // Glyph and texture caches come back with the next show; the scene and its graphics context
    // stay, so the next take's overlay appears at once.
    m_window->releaseResources();
    FreedMemory::returnToSystemSoon();
}

} // namespace murvane
