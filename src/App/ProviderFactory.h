#pragma once
// Builds what a take needs of its provider: the transcription coordinator with the provider's
// live and upload clients, the clean-up client, and the warm-up requests sent while the user
// speaks. Keys and tokens are read from the keychain where a client is built, on the stream queue
// or a worker thread, never on the main thread (the Secret Service may wait for an unlock). A
// take's key in a locked keyring is waited for a bounded time (the user may unlock it in the
// prompt the read raises, which stays up for the user when the time is up); a key the keyring could not
// hand over (locked, no keyring service, no answer) fails the take with a KeyringReadError.

#include "App/KeyringReadError.h"
#include "App/TakeSettings.h"
#include "Cleanup/TextCleaning.h"
#include "Network/HttpClient.h"
#include "Transcription/TranscriptionCoordinator.h"

#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace murvane {

class AccessTokenSource;

class CleanupQuotaGate;
class EngineCache;
class KeychainStore;
class SystemLanguageModel;

// Where the hosted providers are reached; the defaults are their own hosts. Tests point every
// one at loopback servers.
struct ProviderEndpoints {
    QUrl deepgramBatch;
    QUrl deepgramLive;
    QUrl groq;
    QUrl xaiBatch;
    QUrl xaiLive;
    // None: the clean-up engine's built-in endpoint.
    std::optional<QUrl> grokCleanup;
    std::optional<QUrl> groqCleanup;
    // How long an upload waits for the provider's answer; none: each client's own.
    std::optional<std::chrono::milliseconds> uploadTimeout;

    static ProviderEndpoints defaults();
};

struct ProviderServices {
    // A handle: the take's workers keep the network thread they send through.
    std::optional<HttpClient> http;
    std::shared_ptr<KeychainStore> keychain;
    // The signed-in session: the cloud's token comes from it (in memory even when the keyring
    // refused to store it). None: the token is read from the keychain item.
    std::weak_ptr<AccessTokenSource> accessTokens;
    std::shared_ptr<EngineCache> engines;
    std::shared_ptr<CleanupQuotaGate> quotaGate;
    std::shared_ptr<SystemLanguageModel> languageModel;
    ProviderEndpoints endpoints = ProviderEndpoints::defaults();
    // How long a take waits for the keyring holding its key to be unlocked.
    std::chrono::milliseconds unlockWait{30000};
    // Told, for the take (its generation), true when one of its key reads raises the keyring's
    // unlock prompt and false once that prompt is gone. Any thread.
    std::function<void(qint64 take, bool up)> unlockPrompt;
};

class ProviderFactory;

// A secret a take reads once however often it is asked for (the live stream and the upload share
// a key): one read, one unlock prompt at most. Any thread but the main one.
class TakeSecret {
public:
    TakeSecret(const ProviderFactory &factory, QString account, qint64 take);

    // "" when the keyring has no such item (or it is not UTF-8). Blocking.
    Result<QString, KeyringReadError> get();
    const QString &account() const { return m_account; }

private:
    const ProviderServices m_services;
    const QString m_account;
    const qint64 m_take;
    std::mutex m_mutex;
    std::optional<Result<QString, KeyringReadError>> m_value;
};

// The maker's cloud token for one take: the signed-in session's, asked for afresh each time (one
// refreshed during the take reaches the upload); without a session, the keyring's stored token,
// read once for the take. Any thread but the main one.
class TakeCloudToken {
public:
    TakeCloudToken(const ProviderFactory &factory, qint64 take);

    // "" when there is none. Blocking.
    Result<QString, KeyringReadError> get();

private:
    const std::weak_ptr<AccessTokenSource> m_session;
    TakeSecret m_stored;
};

class ProviderFactory final {
public:
    explicit ProviderFactory(ProviderServices services);

    // Main thread. The factories hold the take's settings and keys by value, never the caller. A
    // cloud take's upload asks `cloudToken` (shared with its instant segments); none: a new one.
    std::shared_ptr<TranscriptionCoordinator>
    makeProviderTranscriptionCoordinator(const TakeSettings &take,
                                         std::shared_ptr<TakeCloudToken> cloudToken = nullptr) const;
    // Any thread but the main one (reads the keychain). Clean-up off reads no key.
    std::shared_ptr<TextCleaning> makeCleaner(const TakeSettings &take, CleanupLevel level) const;
    // Main thread, as a take starts; returns at once. Opens the connections the take's upload and
    // clean-up will use, so their handshakes overlap the speech. Nothing is sent on them.
    void prewarmConnections(const TakeSettings &take) const;

    // The item of `account` for the take, as UTF-8 text; "" when it is missing or not UTF-8. An
    // item in a locked keyring raises the unlock prompt and is waited for up to `unlockWait`;
    // still locked then, the prompt stays up for the user. Blocking.
    Result<QString, KeyringReadError> takeSecret(const QString &account, qint64 take) const;

    const ProviderServices &services() const { return m_services; }

private:
    const ProviderServices m_services;
};

} // namespace murvane
