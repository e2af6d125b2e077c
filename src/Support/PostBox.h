#pragma once
// Lets worker threads hand work to a main-thread object that may go away meanwhile: the owner
// closes the box in its destructor, and from then on posts are dropped. A post that got in
// before is removed with the owner's pending events.

#include "Support/MainThread.h"

#include <QObject>

#include <functional>
#include <memory>
#include <mutex>

namespace murvane {

class PostBox final {
public:
    explicit PostBox(QObject *owner) : m_owner(owner) {}

    void close()
    {
        std::lock_guard lock(m_mutex);
        m_owner = nullptr;
    }

    // Queues `work` to the owner's thread; false once the box is closed.
    template <typename F>
    bool post(F &&work)
    {
        std::lock_guard lock(m_mutex);
        if (!m_owner)
            return false;
        postTo(m_owner, std::forward<F>(work));
        return true;
    }

    // `done` wrapped so it runs on the owner's thread, and not at all once the box is closed.
    template <typename T>
    static std::function<void(T)> deliverTo(const std::shared_ptr<PostBox> &box, std::function<void(T)> done)
    {
        return [box, done = std::move(done)](T value) {
            box->post([done, value = std::move(value)] { done(value); });
        };
    }

private:
    std::mutex m_mutex;
    QObject *m_owner;
};

} // namespace murvane
