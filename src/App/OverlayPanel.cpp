/*
 * Implements the desktop overlay surface, holding a reference to the model it shows.
 */
#include "App/OverlayPanel.h"

#include "App/OverlayModel.h"

namespace murvane {

OverlayPanel::OverlayPanel(OverlayModel &model)
    : m_model(model)
{
}

OverlayPanel::~OverlayPanel() = default;

void OverlayPanel::orderFront() {}

void OverlayPanel::orderOut() {}

} // namespace murvane
