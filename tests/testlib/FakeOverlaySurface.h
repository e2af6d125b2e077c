#pragma once
// An overlay window that records what it was told, and a factory that hands out such windows and
// keeps track of them.

#include "Overlay/OverlaySurface.h"

#include <QStringList>

#include <memory>

namespace murvane::test {

class FakeOverlaySurface final : public OverlaySurface {
public:
    void orderFront() override
    {
        calls.append(QStringLiteral("front"));
        visible = true;
    }
    void orderOut() override
    {
        calls.append(QStringLiteral("out"));
        visible = false;
    }

    QStringList calls;
    bool visible = false;
};

// The factory the controller is given; `surface` is the last window it built.
struct FakeOverlaySurfaces {
    OverlaySurfaceFactory factory()
    {
        return [this](OverlayModel &) {
            ++built;
            auto made = std::make_unique<FakeOverlaySurface>();
            surface = made.get();
            return std::unique_ptr<OverlaySurface>(std::move(made));
        };
    }

    int built = 0;
    FakeOverlaySurface *surface = nullptr;
};

} // namespace murvane::test
