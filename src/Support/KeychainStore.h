#pragma once
// Where secrets live: a small store of byte items keyed by service and account, reached through
// `Keychain`. The system store is the desktop's Secret Service; the in-memory store serves tests
// and runs without a keyring. Secrets never go to the settings file.

#include "Support/Result.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace murvane {

// A keychain failure. `status` is one of the codes below; `message` is the backend's own text for
// the log and never holds secret bytes. Two errors are equal when their status is.
struct KeychainError {
    enum Code : int {
        Unavailable = 1, // no D-Bus session bus, or no Secret Service on it
        Locked = 2,      // the collection is locked and was not unlocked (prompt dismissed or failed)
        Denied = 3,      // the service refused access
        Protocol = 4,    // the service answered something we could not use
        Failed = 5,      // any other failure
        NoAnswer = 6,    // the service did not answer within the call's bound
    };

    int status = Failed;
    QString message;

    bool operator==(const KeychainError &other) const { return status == other.status; }
};

// How one read may go.
struct KeychainRead {
    // Whether the keyring may ask the user to unlock the collection holding the item (never for a
    // status). Without it an item only in locked collections fails as `Locked`.
    bool mayPrompt = false;
    // The longest the read may take, an unlock prompt included; then it fails (`NoAnswer`, or
    // `Locked`, the prompt it raised left up for the user). None: the store's own bound.
    std::optional<std::chrono::milliseconds> limit;
    // Told true as an unlock prompt this read raised comes up and false once it is gone (answered,
    // dismissed, or given up on). Any thread.
    std::function<void(bool)> prompt;
};

// A missing item is never an error: `get` yields no data and `remove` succeeds.
// (`remove` is the store's delete; `delete` is a C++ keyword.)
class KeychainStore {
public:
    virtual ~KeychainStore() = default;

    // Replaces any earlier item of this service and account.
    virtual Status<KeychainError> set(const QByteArray &data, const QString &service, const QString &account) = 0;
    virtual Result<std::optional<QByteArray>, KeychainError> get(const QString &service, const QString &account) = 0;
    virtual Status<KeychainError> remove(const QString &service, const QString &account) = 0;
    // As `get`, but never asks the user anything: an item in a locked collection fails as
    // `Locked` instead of raising an unlock prompt. For a status, which must not prompt.
    virtual Result<std::optional<QByteArray>, KeychainError> peek(const QString &service, const QString &account)
    {
        return get(service, account);
    }
    // A read as `how` says. A store without prompts or waits of its own reads as get or peek.
    virtual Result<std::optional<QByteArray>, KeychainError> read(const QString &service, const QString &account,
                                                                  const KeychainRead &how)
    {
        return how.mayPrompt ? get(service, account) : peek(service, account);
    }
    // Unlock prompts raised by this store's calls and not yet answered (one the calls gave up on
    // included; one whose service ended is over). Any thread.
    virtual int openPrompts() const { return 0; }
    // Whether a window of this class (its WM_CLASS instance and class names) is the keyring's
    // password prompt, whoever raised it: what is typed there goes into the prompt. Any thread.
    virtual bool isPromptWindow(const QString &instance, const QString &className) const
    {
        (void)instance;
        (void)className;
        return false;
    }
    // At quit: later calls fail at once as `Unavailable`, so nothing raises a prompt any more. A
    // call already waiting on the keyring (an unlock prompt) may go on waiting: quit does not wait
    // for it. Any thread.
    virtual void close() {}
};

// The chosen store, handed around by value; every copy reaches the same store.
struct Keychain {
    std::shared_ptr<KeychainStore> store;
};

// Items kept in a map, keyed by service, U+0000 and account (so "a"+"bc" and "ab"+"c" differ).
// Never fails.
class InMemoryKeychainStore final : public KeychainStore {
public:
    InMemoryKeychainStore() = default;

    Status<KeychainError> set(const QByteArray &data, const QString &service, const QString &account) override;
    Result<std::optional<QByteArray>, KeychainError> get(const QString &service, const QString &account) override;
    Status<KeychainError> remove(const QString &service, const QString &account) override;

private:
    static QString key(const QString &service, const QString &account);

    std::mutex m_mutex;
    QHash<QString, QByteArray> m_storage;
};

// The one service name and the account of every item the app uses.
namespace KeychainAccounts {
inline const QString service = QStringLiteral("com.orlwen.Murvane");
inline const QString qorCloudSession = QStringLiteral("qor-cloud-session");
inline const QString qorCloudToken = QStringLiteral("qor-cloud-token");
inline const QString deepgramApiKey = QStringLiteral("deepgram-api-key");
inline const QString groqApiKey = QStringLiteral("groq-api-key");
inline const QString xaiApiKey = QStringLiteral("xai-api-key");
inline const QString officeServerToken = QStringLiteral("office-server-token");
} // namespace KeychainAccounts

// The item of `account` under the app's service as UTF-8 text. A missing item, a store error and
// bytes that are not valid UTF-8 all read as "": a reader treats each as "no secret".
QString readSecretText(KeychainStore &store, const QString &account);

} // namespace murvane
