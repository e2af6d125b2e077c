#pragma once
// The window the overlay controller shows and hides: the floating panel on the desktop, a fake in
// tests. Created on the first show and kept.

#include <functional>
#include <memory>

namespace murvane {

class OverlayModel;

class OverlaySurface {
public:
    virtual ~OverlaySurface() = default;

    // Places the panel at the bottom centre of the screen of the window with the keyboard focus
    // (else the pointer's; where it was last, when no screen is reported) and shows it above every window without taking focus.
    virtual void orderFront() = 0;
    // Hides it; a hidden panel renders nothing and runs no timer.
    virtual void orderOut() = 0;
};

// Builds the surface over the controller's model, which outlives it.
using OverlaySurfaceFactory = std::function<std::unique_ptr<OverlaySurface>(OverlayModel &model)>;

} // namespace murvane
