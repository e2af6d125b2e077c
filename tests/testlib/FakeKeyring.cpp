#include "testlib/FakeKeyring.h"

#include <QMetaObject>
#include <QPointer>

namespace murvane::test {

namespace {

class FakeKeyringWatch final : public KeyringWatching {
public:
    void announce() { emit changed(); }
};

KeychainError lockedError()
{
    return {KeychainError::Locked, QStringLiteral("the collection is locked")};
}

} // namespace

FakeKeyring::FakeKeyring()
    : m_watch(std::make_shared<FakeKeyringWatch>())
{
}

FakeKeyring::~FakeKeyring()
{
    close();
}

void FakeKeyring::setAnnounces(bool announces)
{
    std::lock_guard lock(m_mutex);
    m_announces = announces;
}

void FakeKeyring::announce()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_announces)
            return;
    }
    QPointer<KeyringWatching> watch(m_watch.get());
    QMetaObject::invokeMethod(
        m_watch.get(),
        [watch] {
            if (watch)
                static_cast<FakeKeyringWatch *>(watch.data())->announce();
        },
        Qt::QueuedConnection);
}

bool FakeKeyring::waitForUnlock(std::unique_lock<std::mutex> &lock)
{
    if (!m_locked)
        return true;
    ++m_prompts;
    ++m_waiting;
    const quint64 dismissals = m_dismissals;
    m_answered.wait(lock, [&] { return !m_locked || m_dismissals != dismissals || m_closed; });
    --m_waiting;
    return !m_locked;
}

Status<KeychainError> FakeKeyring::set(const QByteArray &data, const QString &service, const QString &account)
{
    {
        std::unique_lock lock(m_mutex);
        if (!waitForUnlock(lock))
            return Failure{lockedError()};
        (void)m_items.set(data, service, account);
    }
    announce();
    return Success{};
}

Result<std::optional<QByteArray>, KeychainError> FakeKeyring::get(const QString &service, const QString &account)
{
    std::unique_lock lock(m_mutex);
    const auto item = m_items.get(service, account);
    // Only a match in the locked collection raises the prompt.
    if (item.value() && !waitForUnlock(lock))
        return Failure{lockedError()};
    return m_items.get(service, account);
}

Status<KeychainError> FakeKeyring::remove(const QString &service, const QString &account)
{
    {
        std::unique_lock lock(m_mutex);
        if (!m_items.get(service, account).value())
            return Success{};
        if (!waitForUnlock(lock))
            return Failure{lockedError()};
        (void)m_items.remove(service, account);
    }
    announce();
    return Success{};
}

Result<std::optional<QByteArray>, KeychainError> FakeKeyring::peek(const QString &service, const QString &account)
{
    std::lock_guard lock(m_mutex);
    const auto item = m_items.get(service, account);
    if (item.value() && m_locked)
        return Failure{lockedError()};
    return item;
}

void FakeKeyring::close()
{
    std::lock_guard lock(m_mutex);
    m_closed = true;
    m_answered.notify_all();
}

void FakeKeyring::lock()
{
    {
        std::lock_guard lock(m_mutex);
        m_locked = true;
    }
    announce();
}

void FakeKeyring::unlock()
{
    {
        std::lock_guard lock(m_mutex);
        m_locked = false;
        m_answered.notify_all();
    }
    announce();
}

void FakeKeyring::dismissPrompt()
{
    std::lock_guard lock(m_mutex);
    ++m_dismissals;
    m_answered.notify_all();
}

int FakeKeyring::waitingOnPrompt() const
{
    std::lock_guard lock(m_mutex);
    return m_waiting;
}

int FakeKeyring::promptsRaised() const
{
    std::lock_guard lock(m_mutex);
    return m_prompts;
}

} // namespace murvane::test
