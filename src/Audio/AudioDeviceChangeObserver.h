#pragma once
// Tells its owner when a microphone is plugged in or out, for as long as the observer lives.

#include "Platform/AudioDeviceListing.h"

#include <functional>
#include <memory>

namespace murvane {

class AudioDeviceChangeObserver final {
public:
    // onChange runs on the main thread on every change of the device set.
    AudioDeviceChangeObserver(std::shared_ptr<AudioDeviceListing> listing, std::function<void()> onChange);
    // Removes exactly the listener the constructor added: no call reaches onChange afterwards.
    ~AudioDeviceChangeObserver();
    AudioDeviceChangeObserver(const AudioDeviceChangeObserver &) = delete;
    AudioDeviceChangeObserver &operator=(const AudioDeviceChangeObserver &) = delete;

private:
    std::shared_ptr<AudioDeviceListing> m_listing;
    quint64 m_handle = 0;
};

} // namespace murvane
