#pragma once
// Watches the whole keyboard (listen-only) for the dictation key and Escape, and turns what it
// sees into the coordinator's start, stop, cancel and user-typing signals. The signals are
// emitted in a later turn of this object's event loop, never from inside the key source's delivery.

#include "Platform/KeyEvent.h"
#include "Platform/KeyEventSource.h"
#include "Settings/TriggerKey.h"
#include "Hotkey/TriggerResolution.h"
#include "Support/SystemLog.h"

#include <QObject>

#include <chrono>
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

    // Asked synchronously on each dictation-key input; no provider means not recording.
    void setIsRecordingProvider(std::function<bool()> provider) { m_isRecordingProvider = std::move(provider); }

    // Starts the key source once; true also when it already runs, false when no keyboard can be
    // watched (a later call tries again).
    bool start();
    bool isInstalled() const { return m_installed; }
    // Whether the key source can see this key at all (Fn only where a keyboard reports it through
    // evdev); false without a source.
    bool canReport(const TriggerKey &key) const;

signals:
    void onStart();
    // `keyTime`: when the key that ends the take moved, however late it is handled; the take's
    // audio ends there.
    void onStop(std::chrono::steady_clock::time_point keyTime);
    void onCancel();
    // A key other than Escape, a modifier and the dictation key went down.
    void onUserKeyActivity();

private:
    void handle(const KeyEvent &event);
    bool isHeld(std::int64_t keyCode) const;
    void act(TriggerAction action, bool recording, std::chrono::steady_clock::time_point keyTime);
    void post(void (HotkeyMonitor::*signal)());
    void reportIfUnavailable() const;

    TriggerKey m_triggerKey = TriggerKey::leftOption();
    TriggerMode m_mode = TriggerMode::holdToTalk;
    std::unique_ptr<KeyEventSource> m_source;
    std::function<bool()> m_isRecordingProvider;
    bool m_installed = false;
    // Keys down right now, by (device, key): the Option and Fn flags and the repeats come from here.
    std::set<std::pair<int, std::int64_t>> m_held;
    // Another key went down while an Option dictation key was held in hold mode: a shortcut such
    // as Alt+Tab, not a dictation, so the hold ends in a cancel.
    bool m_chord = false;
    const SystemLog m_log;
};

} // namespace murvane
