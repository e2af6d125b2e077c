#pragma once
// Decides between the microphone the user pinned and the system default.

#include "Platform/AudioInputDevice.h"
#include "Audio/AudioInputSelection.h"

#include <QList>

#include <optional>

namespace murvane {

namespace AudioInputDeviceResolver {

// The saved uid must match a listed device exactly (letter case included).
AudioInputSelection resolve(const std::optional<QString> &savedUID, const QList<AudioInputDevice> &available);

} // namespace AudioInputDeviceResolver

} // namespace murvane
