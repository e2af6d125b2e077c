#pragma once
// Makes the overlay's state, which lives below the views, known to QML by name. Its values are
// scoped there: OverlayState.OverlayState.recording.

#include "App/OverlayState.h"

#include <QObject>
#include <qqmlregistration.h>

namespace murvane::OverlayStateForeign {
Q_NAMESPACE
QML_FOREIGN_NAMESPACE(murvane::OverlayStateEnum)
QML_NAMED_ELEMENT(OverlayState)
} // namespace murvane::OverlayStateForeign
