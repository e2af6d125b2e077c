/*
 * With no saved uid, or an empty one, the system default is used with its flag false. A uid found
 * among the available devices pins that device's id. A uid that is not found falls back to the
 * default with the flag true.
 */
#include "Audio/AudioInputDeviceResolver.h"

namespace murvane::AudioInputDeviceResolver {

AudioInputSelection resolve(const std::optional<QString> &savedUID, const QList<AudioInputDevice> &available)
{
    if (!savedUID || savedUID->isEmpty())
        return AudioInputSelection::systemDefault(false);
    for (const AudioInputDevice &device : available) {
        if (device.uid == *savedUID)
            return AudioInputSelection::pinned(device.id);
    }
    return AudioInputSelection::systemDefault(true);
}

} // namespace murvane::AudioInputDeviceResolver
