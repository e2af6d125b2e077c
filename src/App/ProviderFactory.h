#pragma once
// Builds what a take needs of its provider: the transcription coordinator with the provider's
// live and upload clients, the clean-up client, and the warm-up requests sent while the user
// speaks. Keys and tokens are read from the keychain where a client is built, on the stream queue
// or a worker thread, never on the main thread (the Secret Service may wait for an unlock). A
// take's key in a locked keyring is waited for a bounded time (the user may unlock it in the
// prompt the read raises); then the take fails with a LockedKeyError.

#include "App/LockedKeyError.h"
#include "App/TakeSettings.h"
#include "Cleanup/TextCleaning.h"
#include "Network/HttpClient.h"
#include "Transcription/TranscriptionCoordinator.h"

#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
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
    // Told true when a take's key read raises the keyring's unlock prompt, false once that read
    // returns (the prompt answered). Any thread.
    std::function<void(bool)> unlockPrompt;
};

class ProviderFactory final {
public:
    explicit ProviderFactory(ProviderServices services);

    // Main thread. The factories hold the take's settings and keys by value, never the caller.
    std::shared_ptr<TranscriptionCoordinator> makeProviderTranscriptionCoordinator(const TakeSettings &take) const;
    // Any thread but the main one (reads the keychain).
    std::shared_ptr<TextCleaning> makeCleaner(const TakeSettings &take, CleanupLevel level) const;
    // Main thread, as a take starts; returns at once. Opens the connections the take's upload and
    // clean-up will use, so their handshakes overlap the speech. Nothing is sent on them.
    void prewarmConnections(const TakeSettings &take) const;

    // The item of `account` as UTF-8 text, "" when it is missing or unreadable. An item in a
    // locked keyring raises the unlock prompt and is waited for up to `unlockWait`; still locked
    // then, a LockedKeyError. Blocking.
    Result<QString, LockedKeyError> takeSecret(const QString &account) const;
    // The maker's cloud token, valid for a while yet; none when signed out or it cannot be had.
    // Blocking: never on the main thread.
    std::optional<QString> cloudToken() const;

    const ProviderServices &services() const { return m_services; }

private:
    const ProviderServices m_services;
};

} // namespace murvane
