#pragma once
// Whether the desktop composites windows: only then do a window's transparent pixels show what lies
// behind it. Without a compositing manager (openbox, i3, xfwm with compositing off) they show
// black, so a window that relies on transparency has to draw itself another way. A compositor can
// start or stop at any time: ask each time it matters. Answers from a local round trip at most.

namespace murvane {

class DesktopCompositing {
public:
    virtual ~DesktopCompositing() = default;

    virtual bool isCompositing() = 0;
};

} // namespace murvane
