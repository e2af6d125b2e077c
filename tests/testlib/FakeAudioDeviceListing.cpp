/*
 * Hands out increasing handles for change listeners and calls every registered listener when a
 * test announces a change.
 */
#include "testlib/FakeAudioDeviceListing.h"

namespace murvane::test {

quint64 FakeAudioDeviceListing::addChangeListener(ChangeListener listener)
{
    const quint64 handle = m_nextHandle++;
    m_listeners.emplace(handle, std::move(listener));
    return handle;
}

void FakeAudioDeviceListing::removeChangeListener(quint64 handle)
{
    m_listeners.erase(handle);
}

void FakeAudioDeviceListing::announceChange()
{
    // Iterating a copy lets a listener add or remove listeners while it is being called.
    const auto listeners = m_listeners;
    for (const auto &entry : listeners)
        entry.second();
}

} // namespace murvane::test
