#pragma once
// What the thread the keys arrive on does at once for the dictation coordinator, before the main
// thread (which may be busy for seconds) hears the key: the microphone opens at a key-down that
// asks for a take the coordinator will take, and the take's audio ends at the key-up. The
// coordinator keeps it told of what it would do with a start; the recorder does the rest.

#include "Audio/AudioRecorder.h"
#include "Hotkey/TriggerAction.h"

#include <atomic>
#include <chrono>
#include <mutex>

namespace murvane {

class KeyPath final {
public:
    explicit KeyPath(AudioRecorder &recorder) : m_recorder(&recorder) {}

    // Main thread: whether a start asked now would begin a take, and whether a take records
    // (Alt may still turn out to be a shortcut: that counts).
    void update(bool takesStarts, bool recording)
    {
        std::lock_guard lock(m_lock);
        m_takesStarts = takesStarts;
        m_recording = recording;
    }
    // Any thread.
    bool isRecording() const { return m_recording.load(); }

    // The thread the keys arrive on: returns at once.
    void heard(TriggerAction action, std::chrono::steady_clock::time_point keyTime)
    {
        std::lock_guard lock(m_lock);
        if (!m_recorder)
            return;
        if (action == TriggerAction::start && m_takesStarts)
            m_recorder->openForKey(keyTime);
        else if (action == TriggerAction::stop)
            m_recorder->endAtKey(keyTime);
    }

    // Main thread, once the coordinator takes no more takes: nothing reaches the recorder after.
    void close()
    {
        std::lock_guard lock(m_lock);
        m_recorder = nullptr;
        m_takesStarts = false;
        m_recording = false;
    }

private:
    std::mutex m_lock;
    AudioRecorder *m_recorder;
    bool m_takesStarts = false;
    std::atomic<bool> m_recording{false};
};

} // namespace murvane
