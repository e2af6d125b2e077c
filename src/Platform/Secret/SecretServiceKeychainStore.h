#pragma once
// The system keychain: items in the desktop's Secret Service (GNOME Keyring, KWallet …) through
// libsecret, found by the attributes "service" and "account" whatever schema stored them, so an
// item added with `secret-tool store … service S account A` is read back, and of two such items the
// one `secret-tool lookup` returns. There is no file fallback: without a session bus or a Secret
// Service every call fails with `Unavailable`.
// Every call of every store in the process goes one way: to one keyring thread, which talks to the
// service asynchronously on a GLib context of its own (libsecret's shared service object is not
// safe to load secrets from several threads at once), while the caller waits a bounded time. A
// call that may ask the user to unlock a collection raises the unlock prompt, or waits on the one
// already up for it; when its bound passes first, the call fails with `Locked` and the prompt is
// left to the user (dismissing it makes gnome-keyring 42 abort). The calls follow the owner of the
// service's bus name: a service that ended or was replaced (a crash, an upgrade) takes its transfer
// session and its prompts with it, and a call under way then asks the one there now, within its
// bound. Any thread but the keyring's.

#include "Support/KeychainStore.h"

#include <atomic>
#include <chrono>
#include <memory>

namespace murvane {

class SecretServiceKeychainStore final : public KeychainStore {
public:
    struct Limits {
        // A call that needs nobody's answer: the service answers in milliseconds, a loaded machine
        // in seconds.
        std::chrono::milliseconds answer{15000};
        // A call that may wait on an unlock prompt (get, set, remove).
        std::chrono::milliseconds prompt{30000};
    };

    SecretServiceKeychainStore() : SecretServiceKeychainStore(Limits{}) {}
    explicit SecretServiceKeychainStore(Limits limits);

    // Removes every matching item, then stores one in the default collection, labelled
    // "Murvane: <account>". A failed removal fails the whole call and stores nothing. A failure
    // is logged (the account and the reason, never the data).
    Status<KeychainError> set(const QByteArray &data, const QString &service, const QString &account) override;
    Result<std::optional<QByteArray>, KeychainError> get(const QString &service, const QString &account) override;
    Status<KeychainError> remove(const QString &service, const QString &account) override;
    // The first match in an unlocked collection; matches only in locked ones fail as `Locked`.
    Result<std::optional<QByteArray>, KeychainError> peek(const QString &service, const QString &account) override;
    Result<std::optional<QByteArray>, KeychainError> read(const QString &service, const QString &account,
                                                          const KeychainRead &how) override;
    // Unlock prompts up now (each counted once, however many calls wait on it).
    int openPrompts() const override;
    // GNOME Keyring's prompter, KWallet's and a pinentry.
    bool isPromptWindow(const QString &instance, const QString &className) const override;
    // Later calls fail at once; a prompt up stays the user's.
    void close() override { m_closed->store(true); }

private:
    const Limits m_limits;
    const std::shared_ptr<std::atomic<bool>> m_closed = std::make_shared<std::atomic<bool>>(false);
};

} // namespace murvane
