#pragma once
// The microphones the user can choose from, for the recorder and the settings page.

#include "Platform/AudioDeviceListing.h"
#include "Platform/AudioInputDevice.h"

#include <QList>

#include <memory>

namespace murvane {

class AudioInputDevices final {
public:
    explicit AudioInputDevices(std::shared_ptr<AudioDeviceListing> listing);

    // Devices with input channels and a uid, in the server's order; monitors are left out.
    QList<AudioInputDevice> available() const;
    const std::shared_ptr<AudioDeviceListing> &listing() const { return m_listing; }

private:
    std::shared_ptr<AudioDeviceListing> m_listing;
};

} // namespace murvane
