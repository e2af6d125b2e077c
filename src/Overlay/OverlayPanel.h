#pragma once
// The floating overlay panel on the desktop: a frameless, stays-on-top Qt Quick window that never
// takes focus and lets clicks through, showing the "Murvane" module's OverlayRoot over the model.
// Its view is made in the application's one QML engine. Where the desktop composites, the panel is
// transparent around the wave and the caption; where it does not (transparent pixels would show
// black), the view draws an opaque plate and bubble and the window is cut to their shapes, so the
// desktop shows around them. Which of the two is asked again at every show. Nothing of it is made
// before the first take: its graphics context alone (with a software renderer, the whole of LLVM)
// would weigh on an app that waits at rest.

#include "Overlay/OverlaySurface.h"

#include <QElapsedTimer>
#include <QList>
#include <QMetaObject>
#include <QPoint>
#include <QPointer>
#include <QQuickItem>
#include <QRect>
#include <QRectF>
#include <QRegion>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QQmlEngine;
class QQuickWindow;

namespace murvane {

class DesktopCompositing;
class OverlayModel;
class UpdateHold;

class OverlayPanel final : public OverlaySurface {
public:
    static constexpr int width = 360;
    // Room for the wave and a caption of up to three lines above it.
    static constexpr int height = 160;
    // Between the panel's bottom edge and the bottom of the screen's available area.
    static constexpr int bottomMargin = 90;

    // Where the window with the keyboard focus is on the desktop; none when not known.
    using FocusedWindowGeometry = std::function<std::optional<QRect>()>;

    // The engine and `compositing` outlive the panel; without `compositing` the desktop is taken to
    // composite. Without `focusedWindow` the panel shows on the pointer's screen.
    OverlayPanel(QQmlEngine &engine, OverlayModel &model, DesktopCompositing *compositing,
                 FocusedWindowGeometry focusedWindow = {});
    ~OverlayPanel() override;
    OverlayPanel(const OverlayPanel &) = delete;
    OverlayPanel &operator=(const OverlayPanel &) = delete;

    // The first show draws the panel with its wave and a caption under a one-pixel shape until
    // they have been drawn, and only then shows it whole: the render thread builds its pipeline and
    // compiles the shaders of everything the panel draws while the main thread goes on (it waits
    // only for an empty first frame, which makes the graphics context). The scene and its context
    // then stay for every later take.
    void orderFront() override;
    // A hide during that first drawing comes once it is done.
    void orderOut() override;
    // Whether the first show's drawing out of sight is under way.
    bool isPreparing() const { return m_preparing; }

    // The window, for tools that grab or time it.
    QQuickWindow *window() const { return m_window.get(); }
    // Why the view could not be built; empty when it was.
    QString loadError() const { return m_loadError; }

private:
    // One opaque piece of the view, in window coordinates.
    struct ShapePart {
        QRectF rect;
        qreal radius = 0;
        bool operator==(const ShapePart &) const = default;
    };

    void show();
    void placeOnScreen();
    // `again`: also when the answer did not change (the shape was set otherwise meanwhile).
    void followCompositing(bool again = false);
    void beginFirstDrawing();
    // On the main thread, after a frame of the first drawing is on screen; `withView`: it drew the view.
    void preparedFrameSwapped(bool withView);
    // Shows the panel whole, or hides it if the take is over meanwhile.
    void endFirstDrawing();
    // The window's shape while it is opaque: the plate and the bubble where the view has them now.
    QList<ShapePart> opaqueParts() const;
    void updateMask();

    DesktopCompositing *const m_compositing;
    const FocusedWindowGeometry m_focusedWindow;
    std::unique_ptr<QQuickWindow> m_window;
    std::unique_ptr<QQuickItem> m_root;
    QString m_loadError;
    bool m_opaque = false;
    QPointer<QQuickItem> m_plate;
    QPointer<QQuickItem> m_bubble; // the caption's bubble, hidden while there is no caption
    QList<ShapePart> m_maskParts;
    QRegion m_mask;
    QMetaObject::Connection m_maskFollower;
    bool m_drawnOnce = false;
    bool m_preparing = false;
    bool m_wanted = false; // shown by the last orderFront(), not hidden since
    QElapsedTimer m_preparingTime;
    int m_framesWithView = 0;
    QMetaObject::Connection m_preparedSync;
    QMetaObject::Connection m_preparedFrame;
    bool m_frameHasView = false; // render thread only: whether the frame being drawn has the view
    // While the render thread draws a frame with the view during the first drawing, the window's
    // update requests wait: taking one then would hold the main thread until that frame is done.
    std::unique_ptr<UpdateHold> m_updateHold;
};

} // namespace murvane
