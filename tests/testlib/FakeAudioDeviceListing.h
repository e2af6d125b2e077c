#pragma once
// A device listing that tests script: set `deviceList`, then `announceChange()` plays the
// sound server telling us a device came or went.

#include "Platform/AudioDeviceListing.h"

#include <map>

namespace murvane::test {

class FakeAudioDeviceListing final : public AudioDeviceListing {
public:
    QList<Device> deviceList;

    QList<Device> devices() override { return deviceList; }
    quint64 addChangeListener(ChangeListener listener) override;
    void removeChangeListener(quint64 handle) override;

    void announceChange();
    qsizetype listenerCount() const { return qsizetype(m_listeners.size()); }

    // A connected microphone with one input channel.
    static Device microphone(quint32 id, const QString &uid, const QString &name)
    {
        return Device{id, uid, name, 1, false};
    }

private:
    std::map<quint64, ChangeListener> m_listeners;
    quint64 m_nextHandle = 1;
};

} // namespace murvane::test
