#pragma once
// A keyring that keeps the caller waiting, as one showing an unlock prompt does: every call, or
// only the writes, take `delay` (or last until closed when there is none). close() ends the waits
// at once and fails every later call, as the Secret Service store does.

#include "Support/KeychainStore.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

namespace murvane::test {

class SlowKeychainStore final : public KeychainStore {
public:
    enum class Calls { all, writes };

    SlowKeychainStore(std::shared_ptr<KeychainStore> inner, Calls slow, std::optional<std::chrono::milliseconds> delay)
        : m_inner(std::move(inner)), m_slow(slow), m_delay(delay)
    {
    }

    Status<KeychainError> set(const QByteArray &data, const QString &service, const QString &account) override
    {
        if (!wait(true))
            return Failure{closed()};
        return m_inner->set(data, service, account);
    }
    Result<std::optional<QByteArray>, KeychainError> get(const QString &service, const QString &account) override
    {
        if (!wait(false))
            return Failure{closed()};
        return m_inner->get(service, account);
    }
    Status<KeychainError> remove(const QString &service, const QString &account) override
    {
        if (!wait(true))
            return Failure{closed()};
        return m_inner->remove(service, account);
    }
    void close() override
    {
        {
            std::lock_guard lock(m_mutex);
            m_closed = true;
        }
        m_wake.notify_all();
    }

private:
    static KeychainError closed() { return {KeychainError::Unavailable, QStringLiteral("closed")}; }

    // False when closed before or while waiting.
    bool wait(bool write)
    {
        std::unique_lock lock(m_mutex);
        if (m_slow == Calls::writes && !write)
            return !m_closed;
        const auto isClosed = [this] { return m_closed; };
        if (m_delay)
            m_wake.wait_for(lock, *m_delay, isClosed);
        else
            m_wake.wait(lock, isClosed);
        return !m_closed;
    }

    const std::shared_ptr<KeychainStore> m_inner;
    const Calls m_slow;
    const std::optional<std::chrono::milliseconds> m_delay;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_closed = false;
};

} // namespace murvane::test
