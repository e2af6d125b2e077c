#pragma once
// Which microphone a take uses: the one the user pinned, or the system default.

#include <QtGlobal>

namespace murvane {

class AudioInputSelection final {
public:
    enum class Kind { pinned, systemDefault };

    static AudioInputSelection pinned(quint32 deviceID) { return {Kind::pinned, deviceID, false}; }
    // pinnedMissing: a device was saved but is not connected (false when none was saved).
    static AudioInputSelection systemDefault(bool pinnedMissing) { return {Kind::systemDefault, 0, pinnedMissing}; }

    Kind kind() const { return m_kind; }
    quint32 deviceID() const { return m_deviceID; }
    bool pinnedMissing() const { return m_pinnedMissing; }

    bool operator==(const AudioInputSelection &) const = default;

private:
    AudioInputSelection(Kind kind, quint32 deviceID, bool pinnedMissing)
        : m_kind(kind), m_deviceID(deviceID), m_pinnedMissing(pinnedMissing)
    {
    }

    Kind m_kind;
    quint32 m_deviceID;
    bool m_pinnedMissing;
};

} // namespace murvane
