#pragma once
// Hands a take's PCM chunks from the capture thread to where the take's path wants them (the
// instant session, the live stream, or nowhere). Until the path is chosen the chunks wait here,
// so audio captured from the moment the key went down reaches the path in order.

#include <QByteArray>
#include <QList>

#include <functional>
#include <mutex>

namespace murvane {

class ChunkRelay final {
public:
    using Sink = std::function<void(const QByteArray &)>;

    // Capture thread.
    void push(const QByteArray &chunk)
    {
        std::lock_guard lock(m_lock);
        if (!m_attached)
            m_waiting.append(chunk);
        else if (m_sink)
            m_sink(chunk);
    }

    // Once. Sends what waited, then every later chunk; an empty sink drops them. The sink runs
    // under the lock, so it must not wait (both of ours only queue the chunk).
    void attach(Sink sink)
    {
        std::lock_guard lock(m_lock);
        m_sink = std::move(sink);
        m_attached = true;
        if (m_sink) {
            for (const QByteArray &chunk : std::as_const(m_waiting))
                m_sink(chunk);
        }
        m_waiting.clear();
    }

private:
    std::mutex m_lock;
    QList<QByteArray> m_waiting;
    Sink m_sink;
    bool m_attached = false;
};

} // namespace murvane
