#pragma once
// Watches the whole keyboard (listen-only) for the dictation key and Escape, and turns what it
// sees into the coordinator's start, stop, cancel and user-typing signals. The signals are
// emitted in a later turn of this object's event loop, never from inside the key source's delivery.
// A source that reads on an event loop (a QObject) reads on a thread of the monitor's own, so a
// busy main thread neither delays the keys nor what the key path starts at once (setKeyPath).

#include "Platform/KeyEvent.h"
#include "Platform/KeyEventSource.h"
#include "Settings/TriggerKey.h"
#include "Hotkey/TriggerResolution.h"
#include "Support/SystemLog.h"

#include <QObject>
#include <QThread>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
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
    TriggerKey triggerKey() const;
    void setTriggerKey(const TriggerKey &key);
    TriggerMode mode() const;
    void setMode(TriggerMode mode);

    // Asked synchronously on each dictation-key input, on the thread the keys arrive on; no
    // provider means not recording. Set before start().
    void setIsRecordingProvider(std::function<bool()> provider) { m_isRecordingProvider = std::move(provider); }
    // Called at once, on the thread the keys arrive on, with each start and stop the keys ask for
    // and the key's own time, before the signal reaches this object's thread (which may be busy).
    // Must return at once. Set before start().
    using KeyPath = std::function<void(TriggerAction, std::chrono::steady_clock::time_point)>;
    void setKeyPath(KeyPath path) { m_keyPath = std::move(path); }

    // Starts the key source once; true also when it already runs, false when no keyboard can be
    // watched (a later call tries again).
    // Main thread.
    bool start();
    bool isInstalled() const { return m_installed; }
    // Whether the key source can see this key at all (Fn only where a keyboard reports it through
    // evdev); false without a source.
    bool canReport(const TriggerKey &key) const;

signals:
    // `keyTime`: when the key that starts the take moved, however late it is handled.
    void onStart(std::chrono::steady_clock::time_point keyTime);
    // `keyTime`: when the key that ends the take moved, however late it is handled; the take's
    // audio ends there.
    void onStop(std::chrono::steady_clock::time_point keyTime);
    void onCancel();
    // A key other than Escape, a modifier and the dictation key went down.
    void onUserKeyActivity();

private:
    // On the thread the keys arrive on.
    void handle(const KeyEvent &event);
    bool isHeld(std::int64_t keyCode) const;
    bool isRecording() const;
    // Another key (or the desktop's window switch) while an Alt dictation key is held in hold
    // mode: a shortcut, so the hold ends in a cancel.
    void chord(const KeyEvent &event);
    void act(TriggerAction action, bool recording, std::chrono::steady_clock::time_point keyTime);
    void post(void (HotkeyMonitor::*signal)());
    void reportIfUnavailable() const;
    bool startSource();

    mutable std::mutex m_settingsLock; // the key and the mode, set on the main thread
    TriggerKey m_triggerKey = TriggerKey::leftOption();
    TriggerMode m_mode = TriggerMode::holdToTalk;
    std::unique_ptr<KeyEventSource> m_source;
    std::function<bool()> m_isRecordingProvider;
    KeyPath m_keyPath;
    bool m_installed = false;
    // Where a source that reads on an event loop lives once started; it ends with the monitor.
    QThread m_keyThread;
    QObject *m_keyContext = nullptr; // lives on m_keyThread

    // The thread the keys arrive on.
    // Keys down right now, by (device, key): the Option and Fn flags and the repeats come from here.
    std::set<std::pair<int, std::int64_t>> m_held;
    // Another key went down while an Option dictation key was held in hold mode: a shortcut such
    // as Alt+Tab, not a dictation, so the hold ends in a cancel.
    bool m_chord = false;
    // Starts, stops and cancels posted and not yet handled, and whether the last of them leaves a
    // take recording: while the coordinator has not heard them, they say what it will be doing.
    std::atomic<int> m_unheard{0};
    std::atomic<bool> m_postedRecording{false};

    const SystemLog m_log;
};

} // namespace murvane
