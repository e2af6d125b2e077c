#pragma once
// A microphone as the settings page and the recorder see it.

#include <QHashFunctions>
#include <QString>

namespace murvane {

struct AudioInputDevice {
    quint32 id = 0;  // identifies the device while it stays connected
    QString uid;     // persistent across reconnects and restarts; never empty in a listed device
    QString name;    // the device's own description, or the uid when it has none
    bool operator==(const AudioInputDevice &) const = default;
};

inline size_t qHash(const AudioInputDevice &device, size_t seed = 0)
{
    return qHashMulti(seed, device.id, device.uid, device.name);
}

} // namespace murvane
