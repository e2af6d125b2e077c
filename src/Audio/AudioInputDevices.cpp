/*
 * Builds the list of microphones a user can pick from the shared device listing. It returns an
 * empty list when no listing was given.
 */
#include "Audio/AudioInputDevices.h"

namespace murvane {

AudioInputDevices::AudioInputDevices(std::shared_ptr<AudioDeviceListing> listing)
    : m_listing(std::move(listing))
{
}

QList<AudioInputDevice> AudioInputDevices::available() const
{
    QList<AudioInputDevice> result;
    if (!m_listing)
        return result;
    for (const AudioDeviceListing::Device &device : m_listing->devices()) {
        // Skips devices without input channels, monitors of an output, and devices without a uid.
        if (device.inputChannelCount <= 0 || device.monitorOfOutput || device.uid.isEmpty())
            continue;
        // A device with no name is shown by its uid.
        result.append({device.id, device.uid, device.name.isEmpty() ? device.uid : device.name});
    }
    return result;
}

} // namespace murvane
