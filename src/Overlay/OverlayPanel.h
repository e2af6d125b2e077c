#pragma once
// The floating overlay panel on the desktop: a frameless, stays-on-top Qt Quick window that never
// takes focus and lets clicks through, showing the "Murvane" module's OverlayRoot over the model.
// Its view is made in the application's one QML engine.

#include "Overlay/OverlaySurface.h"

#include <QPoint>
#include <QString>

#include <memory>

class QQmlEngine;
class QQuickItem;
class QQuickWindow;

namespace murvane {

class OverlayModel;

class OverlayPanel final : public OverlaySurface {
public:
    static constexpr int width = 360;
    static constexpr int height = 150;
    // Between the panel's bottom edge and the bottom of the screen's available area.
    static constexpr int bottomMargin = 90;

    // The engine outlives the panel.
    OverlayPanel(QQmlEngine &engine, OverlayModel &model);
    ~OverlayPanel() override;
    OverlayPanel(const OverlayPanel &) = delete;
    OverlayPanel &operator=(const OverlayPanel &) = delete;

    void orderFront() override;
    void orderOut() override;

    // The window, for tools that grab or time it.
    QQuickWindow *window() const { return m_window.get(); }
    // Why the view could not be built; empty when it was.
    QString loadError() const { return m_loadError; }

private:
    std::unique_ptr<QQuickWindow> m_window;
    std::unique_ptr<QQuickItem> m_root;
    QString m_loadError;
};

} // namespace murvane
