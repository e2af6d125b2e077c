#pragma once
// A keyring that keeps the caller waiting, as one showing an unlock prompt does: every call, or
// only the writes, take `delay` (or never end when there is none). close() fails every later call
// at once and leaves the waits be, as the Secret Service store does.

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

    // False when closed before the call.
    bool wait(bool write)
    {
        std::unique_lock lock(m_mutex);
        if (m_closed)
            return false;
        if (m_slow == Calls::writes && !write)
            return true;
        const auto never = [] { return false; };
        if (m_delay)
            m_wake.wait_for(lock, *m_delay, never);
        else
            m_wake.wait(lock, never);
        return true;
    }

    const std::shared_ptr<KeychainStore> m_inner;
    const Calls m_slow;
    const std::optional<std::chrono::milliseconds> m_delay;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_closed = false;
};

} // namespace murvane::test
