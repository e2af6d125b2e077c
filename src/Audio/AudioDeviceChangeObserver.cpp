/*
 * Adds one change listener to the shared listing for the observer's lifetime and removes it by its
 * handle on destruction. A null listing leaves the observer doing nothing.
 */
#include "Audio/AudioDeviceChangeObserver.h"

namespace murvane {

AudioDeviceChangeObserver::AudioDeviceChangeObserver(std::shared_ptr<AudioDeviceListing> listing,
                                                     std::function<void()> onChange)
    : m_listing(std::move(listing))
{
    if (m_listing)
        m_handle = m_listing->addChangeListener([onChange = std::move(onChange)] {
            // An empty onChange is tolerated, so a listener is registered even without a callback.
            if (onChange)
                onChange();
        });
}

AudioDeviceChangeObserver::~AudioDeviceChangeObserver()
{
    if (m_listing)
        m_listing->removeChangeListener(m_handle);
}

} // namespace murvane
