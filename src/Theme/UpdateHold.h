#pragma once
// Held, a window's update requests are kept back and asked again when released. The threaded
// render loop answers an update request by waiting for the render thread to be free to
// synchronise the next frame; held while the render thread draws a view for the first time
// (compiling its shaders), the main thread does not wait for that.

#include <QEvent>
#include <QObject>
#include <QWindow>

#include <atomic>
#include <utility>

namespace murvane {

class UpdateHold final : public QObject {
public:
    explicit UpdateHold(QWindow &window)
        : m_window(window)
    {
        window.installEventFilter(this);
    }

    // On the render thread while a frame is synchronised (the main thread waits then).
    void hold() { m_held = true; }
    // Main thread.
    void release()
    {
        m_held = false;
        if (std::exchange(m_kept, false))
            m_window.requestUpdate();
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::UpdateRequest || !m_held)
            return false;
        m_kept = true;
        return true;
    }

private:
    QWindow &m_window;
    std::atomic<bool> m_held = false;
    bool m_kept = false; // main thread
};

} // namespace murvane
