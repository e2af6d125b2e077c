/*
 * Keeps items in an in-memory store behind one mutex, with one condition variable on which every
 * blocked call sleeps. A call first passes unanswered(), which fails it or holds it according to
 * the service state. While the collection is locked, it then passes waitForUnlock(), which keeps
 * at most one prompt up and sleeps until an unlock, a dismissal, a close or the limit. The
 * test-side methods change state under the mutex and notify every waiter. Announcements and
 * prompt-focus reports are queued to the watch object's thread, so observers never run under the
 * lock.
 */
#include "testlib/FakeKeyring.h"

#include <QMetaObject>
#include <QPointer>

namespace murvane::test {

namespace {

// Lets announce() emit the changed signal that KeyringWatching declares.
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
    // Wakes every call still blocked, which then fails as closed or NoAnswer.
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
    // The QPointer skips the signal if the watch is destroyed before the queued call runs.
    QPointer<KeyringWatching> watch(m_watch.get());
    QMetaObject::invokeMethod(
        m_watch.get(),
        [watch] {
            if (watch)
                static_cast<FakeKeyringWatch *>(watch.data())->announce();
        },
        Qt::QueuedConnection);
}

bool FakeKeyring::waitForUnlock(std::unique_lock<std::mutex> &lock, std::optional<std::chrono::milliseconds> limit,
                                const std::function<void(bool)> &prompt)
{
    if (!m_locked)
        return true;
    // Later callers join the prompt already up without raising or counting another.
    if (!m_promptUp) {
        m_promptUp = true;
        ++m_prompts;
        promptShown(true);
    }
    ++m_waiting;
    if (prompt)
        prompt(true);
    // Dismissals are counted, not flagged, so a dismissal wakes only the callers waiting when it
    // happened; a caller arriving later snapshots the new count and keeps waiting.
    const quint64 dismissals = m_dismissals;
    const auto answered = [&] { return !m_locked || m_dismissals != dismissals || m_closed; };
    if (limit)
        m_answered.wait_for(lock, *limit, answered); // past it, the prompt is dismissed
    else
        m_answered.wait(lock, answered);
    --m_waiting;
    if (prompt)
        prompt(false);
    // On dismissal, close or timeout the collection stays locked, so this returns false; after a
    // timeout m_promptUp stays true, and the next call reuses that prompt.
    return !m_locked;
}

std::optional<KeychainError> FakeKeyring::unanswered(std::unique_lock<std::mutex> &lock,
                                                     std::optional<std::chrono::milliseconds> limit)
{
    if (m_service == Service::gone)
        return KeychainError{KeychainError::Unavailable, QStringLiteral("no Secret Service on the bus")};
    if (m_service == Service::answering)
        return std::nullopt;
    // A call with no bound of its own gets the silent bound.
    const auto back = [&] { return m_service != Service::silent || m_closed; };
    // For example, a read with a 200 ms limit on a silent service waits 200 ms, while set and
    // remove, which pass no limit, wait m_silentBound, 1000 ms by default.
    m_answered.wait_for(lock, limit.value_or(m_silentBound), back);
    if (m_service == Service::silent || m_closed)
        return KeychainError{KeychainError::NoAnswer, QStringLiteral("the Secret Service did not answer")};
    // The service changed during the wait (silent to gone, say), so it is checked again to fail
    // correctly or let the call through.
    return unanswered(lock, limit);
}

void FakeKeyring::setService(Service service)
{
    {
        std::lock_guard lock(m_mutex);
        m_service = service;
        m_answered.notify_all();
    }
    announce();
}

void FakeKeyring::setSilentBound(std::chrono::milliseconds bound)
{
    std::lock_guard lock(m_mutex);
    m_silentBound = bound;
}

Status<KeychainError> FakeKeyring::set(const QByteArray &data, const QString &service, const QString &account)
{
    {
        std::unique_lock lock(m_mutex);
        if (const auto failure = unanswered(lock, std::nullopt))
            return Failure{*failure};
        // Writes pass no limit, so a locked set blocks until the test unlocks, dismisses or
        // closes.
        if (!waitForUnlock(lock))
            return Failure{lockedError()};
        (void)m_items.set(data, service, account);
    }
    announce();
    return Success{};
}

Result<std::optional<QByteArray>, KeychainError> FakeKeyring::get(const QString &service, const QString &account)
{
    KeychainRead how;
    how.mayPrompt = true;
    return read(service, account, how);
}

Result<std::optional<QByteArray>, KeychainError> FakeKeyring::read(const QString &service, const QString &account,
                                                                   const KeychainRead &how)
{
    std::unique_lock lock(m_mutex);
    if (const auto failure = unanswered(lock, how.limit))
        return Failure{*failure};
    const auto item = m_items.get(service, account);
    if (!item.value() || !m_locked)
        return item;
    // Only a match in the locked collection raises the prompt.
    if (!how.mayPrompt || !waitForUnlock(lock, how.limit, how.prompt))
        return Failure{lockedError()};
    // The item is read again because the mutex was released while waiting.
    return m_items.get(service, account);
}

Status<KeychainError> FakeKeyring::remove(const QString &service, const QString &account)
{
    {
        std::unique_lock lock(m_mutex);
        if (const auto failure = unanswered(lock, std::nullopt))
            return Failure{*failure};
        // Removing an absent item succeeds without prompting, even while locked.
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
    return read(service, account, KeychainRead{});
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
        // Only a prompt that was actually up is reported gone.
        if (std::exchange(m_promptUp, false))
            promptShown(false);
        m_answered.notify_all();
    }
    announce();
}

void FakeKeyring::dismissPrompt()
{
    std::lock_guard lock(m_mutex);
    // The collection stays locked; the next locked call raises and counts a fresh prompt.
    ++m_dismissals;
    if (std::exchange(m_promptUp, false))
        promptShown(false);
    m_answered.notify_all();
}

RunningApplication FakeKeyring::promptWindow()
{
    return {4242, QStringLiteral("fake-prompter"), QStringLiteral("Fake-prompter")};
}

bool FakeKeyring::isPromptWindow(const QString &instance, const QString &className) const
{
    return instance == promptWindow().identifier && className == promptWindow().name;
}

void FakeKeyring::setPromptFocus(std::function<void(bool)> focus)
{
    std::lock_guard lock(m_mutex);
    m_promptFocus = std::move(focus);
}

void FakeKeyring::promptShown(bool up)
{
    // Called with m_mutex held, so it only queues; the hook is copied into the queued call.
    if (!m_promptFocus)
        return;
    QPointer<KeyringWatching> watch(m_watch.get());
    QMetaObject::invokeMethod(
        m_watch.get(),
        [watch, focus = m_promptFocus, up] {
            if (watch)
                focus(up);
        },
        Qt::QueuedConnection);
}

int FakeKeyring::waitingOnPrompt() const
{
    std::lock_guard lock(m_mutex);
    return m_waiting;
}

int FakeKeyring::openPrompts() const
{
    std::lock_guard lock(m_mutex);
    // At most one prompt is up at a time, so this is 0 or 1.
    return m_promptUp ? 1 : 0;
}

int FakeKeyring::promptsRaised() const
{
    std::lock_guard lock(m_mutex);
    return m_prompts;
}

} // namespace murvane::test
