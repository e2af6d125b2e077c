#pragma once
// Watches the whole keyboard (listen-only) for the dictation key and Escape, and turns what it
// sees into the coordinator's start, stop, cancel and user-typing callbacks. The callbacks are
// posted to this object's thread, never called from inside the key source's delivery.

#include "Platform/KeyEvent.h"
#include "Platform/KeyEventSource.h"
#include "Settings/TriggerKey.h"
#include "Hotkey/TriggerResolution.h"
#include "Support/SystemLog.h"

#include <QObject>

#include <functional>
#include <memory>
#include <set>
#include <utility>

namespace murvane {

class HotkeyMonitor final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HotkeyMonitor)

public:
    explicit HotkeyMonitor(std::unique_ptr<KeyEventSource> source = nullptr, QObject *parent = nullptr);
    ~HotkeyMonitor() override;

    // Both are read on every event: a change takes effect with the next key, without a restart.
    TriggerKey triggerKey() const { return m_triggerKey; }
    void setTriggerKey(const TriggerKey &key);
    TriggerMode mode() const { return m_mode; }
    void setMode(TriggerMode mode) { m_mode = mode; }

    // Read when the posted call runs, so a later assignment wins.
    std::function<void()> onStart;
    std::function<void()> onStop;
    std::function<void()> onCancel;
    // A key other than Escape, a modifier and the dictation key went down.
    std::function<void()> onUserKeyActivity;
    // Asked synchronously on each dictation-key input; no provider means not recording.
    std::function<bool()> isRecordingProvider;

    // Starts the key source once; true also when it already runs, false when no keyboard can be
    // watched (a later call tries again).
    bool start();
    bool isInstalled() const { return m_installed; }

private:
    void handle(const KeyEvent &event);
    bool isHeld(std::int64_t keyCode) const;
    void act(TriggerAction action, bool recording);
    void post(std::function<void()> HotkeyMonitor::*callback);
    void reportIfUnavailable() const;

    TriggerKey m_triggerKey = TriggerKey::leftOption();
    TriggerMode m_mode = TriggerMode::holdToTalk;
    std::unique_ptr<KeyEventSource> m_source;
    bool m_installed = false;
    // Keys down right now, by (device, key): the Option and Fn flags and the repeats come from here.
    std::set<std::pair<int, std::int64_t>> m_held;
    // Another key went down while an Option dictation key was held in hold mode: a shortcut such
    // as Alt+Tab, not a dictation, so the hold ends in a cancel.
    bool m_chord = false;
    const SystemLog m_log;
};

} // namespace murvane
