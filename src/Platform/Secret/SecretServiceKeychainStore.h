#pragma once
// The system keychain: items in the desktop's Secret Service (GNOME Keyring, KWallet …) through
// libsecret, found by the attributes "service" and "account" whatever schema stored them, so an
// item added with `secret-tool store … service S account A` is read back. There is no file
// fallback: without a session bus or a Secret Service every call fails with `Unavailable`.
// A locked collection holding a matching item makes the service ask the user to unlock it, and the
// call waits for that; if the user dismisses the prompt, the call fails with `Locked`.
// Calls from several threads are fine; each thread calls on a GLib main context of its own.

#include "Support/KeychainStore.h"

#include <atomic>

namespace murvane {

class SecretServiceKeychainStore final : public KeychainStore {
public:
    SecretServiceKeychainStore() = default;

    // Removes every matching item, then stores one in the default collection, labelled
    // "Murvane: <account>". A failed removal fails the whole call and stores nothing. A failure
    // is logged (the account and the reason, never the data).
    Status<KeychainError> set(const QByteArray &data, const QString &service, const QString &account) override;
    Result<std::optional<QByteArray>, KeychainError> get(const QString &service, const QString &account) override;
    Status<KeychainError> remove(const QString &service, const QString &account) override;
    // The first match in an unlocked collection; matches only in locked ones fail as `Locked`.
    Result<std::optional<QByteArray>, KeychainError> peek(const QString &service, const QString &account) override;
    // Later calls fail at once. A call already waiting on a prompt is left to it: cancelling it
    // (libsecret then dismisses the prompt) makes gnome-keyring 42 abort as the app goes.
    void close() override { m_closed = true; }

private:
    Status<KeychainError> store(const QByteArray &data, const QString &service, const QString &account);
    // With `unlock`, matches only in locked collections make the service ask for them first.
    Result<std::optional<QByteArray>, KeychainError> read(const QString &service, const QString &account, bool unlock);

    std::atomic<bool> m_closed = false;
};

} // namespace murvane
