#pragma once
// The floating overlay panel on the desktop. (Being written: does nothing yet.)

#include "App/OverlaySurface.h"

namespace murvane {

class OverlayModel;

class OverlayPanel final : public OverlaySurface {
public:
    explicit OverlayPanel(OverlayModel &model);
    ~OverlayPanel() override;

    void orderFront() override;
    void orderOut() override;

private:
    OverlayModel &m_model;
};

} // namespace murvane
