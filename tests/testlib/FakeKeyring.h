#pragma once
// A keyring as the Secret Service behaves, in memory: one collection that can be locked; reading,
// storing or removing an item while it is locked raises an "unlock prompt" (or waits on the one
// already up) and waits for the test's answer (unlock, or dismiss: then the call fails as Locked)
// or for the read's bound (the prompt then stays up, the user's to answer); peek never prompts; and every change (an item stored or removed, the
// collection locked or unlocked, the service gone or back) is announced through its watch on the
// main thread, as the service announces it on the bus. Without a service every call fails as
// Unavailable; a service that does not answer keeps every call until its bound (then NoAnswer).
// As the real prompt does, the prompt takes the focus while it is up (see setPromptFocus).

#include "Platform/KeyringWatching.h"
#include "Platform/RunningApplication.h"
#include "Support/KeychainStore.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace murvane::test {

class FakeKeyring final : public KeychainStore {
public:
    FakeKeyring();
    ~FakeKeyring() override;

    Status<KeychainError> set(const QByteArray &data, const QString &service, const QString &account) override;
    Result<std::optional<QByteArray>, KeychainError> get(const QString &service, const QString &account) override;
    Status<KeychainError> remove(const QString &service, const QString &account) override;
    Result<std::optional<QByteArray>, KeychainError> peek(const QString &service, const QString &account) override;
    Result<std::optional<QByteArray>, KeychainError> read(const QString &service, const QString &account,
                                                          const KeychainRead &how) override;
    int openPrompts() const override;
    bool isPromptWindow(const QString &instance, const QString &className) const override;
    void close() override;

    // The prompt's window, as the frontmost-application source names it.
    static RunningApplication promptWindow();
    // Told on the watch's thread as the prompt comes up (true) and goes (false): the prompt takes
    // the focus, and gives it back once answered.
    void setPromptFocus(std::function<void(bool)> focus);

    enum class Service { answering, gone, silent };
    void setService(Service service);
    // How long a silent service keeps a call that has no bound of its own (1 s unless set).
    void setSilentBound(std::chrono::milliseconds bound);

    // The watch the app listens to; lives on the thread that made the keyring.
    std::shared_ptr<KeyringWatching> watch() const { return m_watch; }
    // Off: changes happen without a word (a keyring that announces nothing).
    void setAnnounces(bool announces);

    void lock();
    // The user unlocks: in the prompt a call raised, or elsewhere.
    void unlock();
    // The user dismisses the prompt: the waiting calls fail as Locked; the collection stays locked.
    void dismissPrompt();
    // Calls waiting on a prompt now, and prompts raised so far.
    int waitingOnPrompt() const;
    int promptsRaised() const;

private:
    // Waits while locked, at most `limit`; false when the prompt was dismissed, the keyring closed
    // or the limit passed.
    bool waitForUnlock(std::unique_lock<std::mutex> &lock,
                       std::optional<std::chrono::milliseconds> limit = std::nullopt,
                       const std::function<void(bool)> &prompt = {});
    // The service's failure, after keeping a silent service's caller until `limit`; none while it answers.
    std::optional<KeychainError> unanswered(std::unique_lock<std::mutex> &lock,
                                            std::optional<std::chrono::milliseconds> limit);
    void announce();
    // Tells the focus hook, on the watch's thread.
    void promptShown(bool up);

    std::shared_ptr<KeyringWatching> m_watch;
    InMemoryKeychainStore m_items;
    mutable std::mutex m_mutex;
    std::condition_variable m_answered;
    bool m_locked = false;
    bool m_promptUp = false;
    bool m_closed = false;
    bool m_announces = true;
    Service m_service = Service::answering;
    std::chrono::milliseconds m_silentBound{1000};
    int m_waiting = 0;
    int m_prompts = 0;
    quint64 m_dismissals = 0;
    std::function<void(bool)> m_promptFocus;
};

} // namespace murvane::test
