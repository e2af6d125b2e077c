#pragma once
// Where the hotkey monitor's key events come from: a listen-only view of the whole keyboard that
// delivers every key down and up on the thread that started it. Linux backends live in
// src/Platform/; tests drive the monitor with a fake.

#include "Platform/KeyEvent.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace murvane {

// The name of the paster's uinput keyboard: its keys are ours, never the user's.
inline constexpr char ownVirtualKeyboardName[] = "Murvane virtual keyboard";

class KeyEventSource {
public:
    using Handler = std::function<void(const KeyEvent &)>;

    virtual ~KeyEventSource() = default;

    // For log lines: which backend this is.
    virtual QString name() const = 0;
    // Starts delivering events to `handler`; false when no keyboard can be watched (a later call
    // tries again). Once started, further calls return true and keep the first handler.
    virtual bool start(Handler handler) = 0;
    virtual bool isStarted() const = 0;
    // Whether a key with this stored code can be seen at all (Fn only where a keyboard reports it).
    virtual bool canReport(std::int64_t keyCode) const = 0;

    // Devices whose events are our own synthetic ones, by device name (set before start()): the
    // source marks their events `fromOwnDevice` or does not read them at all.
    QStringList ownDeviceNames() const { return m_ownDeviceNames; }
    void setOwnDeviceNames(QStringList names) { m_ownDeviceNames = std::move(names); }

protected:
    QStringList m_ownDeviceNames{QString::fromLatin1(ownVirtualKeyboardName)};
};

} // namespace murvane
