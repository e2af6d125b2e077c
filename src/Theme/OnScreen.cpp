/*
 * Tracks whether the window of the item an OnScreen is attached to can be seen, and emits
 * shownChanged only when that answer flips. The constructor finds the item, and follow() rewires
 * the listeners whenever the item moves to another window. The event filter, the visibility signal
 * and the destroyed signal all lead into update(), which re-evaluates isShown().
 */
#include "Theme/OnScreen.h"

#include "Platform/WindowCoverage.h"

#include <QDynamicPropertyChangeEvent>
#include <QEvent>
#include <QQuickItem>
#include <QQuickWindow>

namespace murvane {

OnScreen::OnScreen(QObject *attachee)
    : QObject(attachee)
{
    QQuickItem *item = nullptr;
    // The walk starts at the attachee itself. With no item up the chain, nothing is connected and
    // shown stays false.
    for (QObject *object = attachee; object && !item; object = object->parent())
        item = qobject_cast<QQuickItem *>(object);
    if (!item)
        return;
    connect(item, &QQuickItem::windowChanged, this, [this](QQuickWindow *window) { follow(window); });
    follow(item->window());
}

bool OnScreen::isShown(const QWindow *window)
{
    return window && window->isVisible() && window->visibility() != QWindow::Minimized && window->isExposed()
        && !window->property(WindowCoverage::coveredProperty).toBool();
}

void OnScreen::follow(QWindow *window)
{
    if (m_window == window)
        return;
    if (m_window) {
        m_window->removeEventFilter(this);
        disconnect(m_window, nullptr, this, nullptr);
    }
    m_window = window;
    if (window) {
        // Exposure has no signal of its own: its event says it (Qt has set isExposed() by then).
        window->installEventFilter(this);
        connect(window, &QWindow::visibilityChanged, this, &OnScreen::update);
        // This is queued, so update() runs once the window is gone and the QPointer reads null,
        // giving false.
        connect(window, &QObject::destroyed, this, &OnScreen::update, Qt::QueuedConnection);
    }
    update();
}

bool OnScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window)
        return false;
    if (event->type() == QEvent::Expose
        || (event->type() == QEvent::DynamicPropertyChange
            && static_cast<QDynamicPropertyChangeEvent *>(event)->propertyName() == WindowCoverage::coveredProperty))
        update();
    return false;
}

void OnScreen::update()
{
    const bool shown = isShown(m_window);
    if (shown == m_shown)
        return;
    m_shown = shown;
    emit shownChanged();
}

} // namespace murvane
