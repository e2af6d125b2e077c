#pragma once
// Whether a window of ours is fully covered by other windows, judged from the windows stacked above
// it (with or without a compositing manager); where nothing can be told (no X11 window) it counts as
// uncovered. The window carries the answer as a property, which the views read with its exposure:
// what moves only for the eye stops while nobody can see it.

#include <QObject>

namespace murvane {

class WindowCoverage : public QObject {
    Q_OBJECT

public:
    // The window property (bool) that says a window is fully covered.
    static constexpr const char *coveredProperty = "murvaneFullyCovered";

    using QObject::QObject;

    // Main thread. Reports on a native window of this process (QWindow::winId()); false where
    // nothing can be told (no X11 window).
    virtual bool watch(quintptr windowId) = 0;
    // Before the window goes.
    virtual void forget(quintptr windowId) = 0;

signals:
    void coveredChanged(quintptr windowId, bool covered);
};

} // namespace murvane
