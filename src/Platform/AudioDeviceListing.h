#pragma once
// What the desktop's sound server reports about its capture devices. The Linux implementation
// sits in Platform/Audio; tests use a scripted fake.

#include <QList>
#include <QString>

#include <functional>

namespace murvane {

class AudioDeviceListing {
public:
    struct Device {
        quint32 id = 0;
        QString uid;  // may be empty: such a device cannot be pinned and is not listed
        QString name; // may be empty
        int inputChannelCount = 0;
        // A monitor hears what an output plays; it is not a microphone.
        bool monitorOfOutput = false;
    };
    using ChangeListener = std::function<void()>;

    virtual ~AudioDeviceListing() = default;

    // Every device the server reports, in its own order. Called on the main thread.
    virtual QList<Device> devices() = 0;
    // `listener` runs on the main thread whenever the set of devices changes, until removed
    // with the returned handle.
    virtual quint64 addChangeListener(ChangeListener listener) = 0;
    virtual void removeChangeListener(quint64 handle) = 0;
};

} // namespace murvane
