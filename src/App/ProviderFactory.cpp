/*
 * Turns one take's settings into the clients that transcribe and clean its audio, and opens
 * connections ahead of use. Keys come from the keychain through takeSecret, which may wait for a
 * keyring unlock; TakeSecret and TakeCloudToken wrap it so a take reads a key once and only when a
 * client is built. makeProviderTranscriptionCoordinator hands TranscriptionCoordinator a
 * live-stream factory and an upload factory that capture copies of config, endpoints and the HTTP
 * client. A key that cannot be read becomes a FailingBatchClient for uploads and an empty key for
 * live streams. makeCleaner builds the clean-up client, and prewarmConnections preconnects the
 * distinct origins a take will reach.
 */
#include "App/ProviderFactory.h"

#include "App/KeyedRealtimeClient.h"
#include "App/FailingBatchClient.h"
#include "Auth/AccessTokenSource.h"
#include "Cleanup/PassthroughCleaner.h"
#include "Network/HttpClient.h"
#include "Providers/ChatCompletions/CleanerClient.h"
#include "Providers/Cloud/QORCloudBatchClient.h"
#include "Providers/Cloud/QORCloudModels.h"
#include "Providers/Deepgram/DeepgramBatchClient.h"
#include "Providers/Deepgram/DeepgramRealtimeClient.h"
#include "Providers/Groq/GroqBatchClient.h"
#include "Providers/OfficeServer/OfficeServerBatchClient.h"
#include "Providers/OfficeServer/OfficeServerCleanerClient.h"
#include "Providers/OfficeServer/OfficeServerModels.h"
#include "Providers/SystemModel/AppleCleanerClient.h"
#include "Providers/SystemModel/SystemLanguageModel.h"
#include "Providers/Whisper/WhisperLocalClient.h"
#include "Providers/Xai/GrokBatchClient.h"
#include "Providers/Xai/GrokRealtimeClient.h"
#include "Support/KeychainStore.h"
#include "Support/Log.h"
#include "Transcription/NullRealtimeClient.h"

#include <QStringDecoder>

#include <mutex>

namespace murvane {

namespace {

using namespace std::chrono_literals;

// The language setting is compared against this exactly; grok and groq receive it unchanged, while
// deepgram and qorCloud get no language at all for it.
const QString automatic = QStringLiteral("auto");

// Both live connections wait 5 s to open, end the finish wait after 3 s without growth, and
// give up after 20 s.
constexpr double connectTimeout = 5.0;
constexpr double finalTimeout = 3.0;
constexpr double maxFinalWait = 20.0;

// "auto" gives nullopt and any other value passes through, so "de" stays "de"; the match is
// case-sensitive.
std::optional<QString> noneWhenAutomatic(const QString &language)
{
    return language == automatic ? std::nullopt : std::optional<QString>(language);
}

// At 16000 Hz with frameMs 100, each audio frame carries 1600 samples.
GrokRealtimeConfig grokConfig(const QString &language, const QStringList &keyterms)
{
    GrokRealtimeConfig config;
    config.sampleRate = 16000;
    config.encoding = QStringLiteral("pcm");
    config.interimResults = true;
    config.endpointingMs = 250;
    config.language = language; // "auto" goes through: the client decides what to send
    config.keyterms = keyterms;
    config.connectTimeout = connectTimeout;
    config.finalTimeout = finalTimeout;
    config.maxFinalWait = maxFinalWait;
    config.frameMs = 100;
    return config;
}

// Unlike grokConfig, the language here is optional and left empty for "auto"; audio is declared as
// one channel at 16000 Hz.
DeepgramConfig deepgramConfig(const QString &language, const QStringList &keyterms)
{
    DeepgramConfig config;
    config.model = QStringLiteral("nova-3");
    config.sampleRate = 16000;
    config.channels = 1;
    config.interimResults = true;
    config.smartFormat = true;
    config.keyterms = keyterms;
    config.language = noneWhenAutomatic(language);
    config.connectTimeout = connectTimeout;
    config.finalTimeout = finalTimeout;
    config.maxFinalWait = maxFinalWait;
    return config;
}

// A missing item gives an empty string, and so does one whose bytes are not valid UTF-8, because
// the decoder's error flag throws the partial text away.
QString utf8Text(const std::optional<QByteArray> &item)
{
    if (!item)
        return {};
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(*item);
    return decoder.hasError() ? QString() : text;
}

// Gives the reason text carried by a FailingBatchClient and written in the key log line, naming
// the keychain account.
QString describe(const KeyringReadError &error)
{
    switch (error.kind) {
    case KeyringReadError::Kind::locked:
        return QStringLiteral("the keyring holding %1 stayed locked").arg(error.account);
    case KeyringReadError::Kind::noService:
        return QStringLiteral("no keyring service answers (reading %1)").arg(error.account);
    case KeyringReadError::Kind::noAnswer:
        return QStringLiteral("the keyring did not answer (reading %1)").arg(error.account);
    }
    // Reached only for a kind outside the three cases.
    return {};
}

// The upload client for a key, or one that fails for the keyring that did not hand it over.
template <typename Make>
std::shared_ptr<BatchTranscribing> clientFor(const Result<QString, KeyringReadError> &key, Make make)
{
    // A failed read never reaches make: the upload client returned instead is a FailingBatchClient
    // built from the keyring error and its description, so no request goes out with a missing key.
    if (!key)
        return std::make_shared<FailingBatchClient>(TranscriptionError(key.error(), describe(key.error())),
                                                    QStringLiteral("nothing (the keyring did not hand over the key)"));
    return make(key.value());
}

} // namespace

// Only the upload and live base URLs are filled; uploadTimeout and the clean-up endpoints stay
// unset, so each client's defaultTimeout is used and prewarmConnections falls back to
// endpoint(engine).
ProviderEndpoints ProviderEndpoints::defaults()
{
    ProviderEndpoints endpoints;
    endpoints.deepgramBatch = DeepgramBatchClient::defaultBaseUrl();
    endpoints.deepgramLive = DeepgramRealtimeClient::defaultBaseUrl();
    endpoints.groq = GroqBatchClient::defaultBaseUrl();
    endpoints.xaiBatch = GrokBatchClient::defaultBaseUrl();
    endpoints.xaiLive = GrokRealtimeClient::defaultBaseUrl();
    return endpoints;
}

ProviderFactory::ProviderFactory(ProviderServices services)
    : m_services(std::move(services))
{
}

// No key is read here; the read waits for the first get().
TakeSecret::TakeSecret(const ProviderFactory &factory, QString account, qint64 take)
    : m_services(factory.services())
    , m_account(std::move(account))
    , m_take(take)
{
}

Result<QString, KeyringReadError> TakeSecret::get()
{
    std::lock_guard lock(m_mutex);
    // The first get() reads and caches the result under the mutex, failure included. A live client
    // and an upload client sharing this object thus cause one keyring read and at most one unlock
    // prompt per take, a second caller waits out the first one's unlock wait, and a failed read
    // stays failed for the rest of the take.
    if (!m_value)
        m_value = ProviderFactory(m_services).takeSecret(m_account, m_take);
    return *m_value;
}

// m_session is a weak reference to the sign-in session; m_stored is consulted only when the
// session cannot supply a token.
TakeCloudToken::TakeCloudToken(const ProviderFactory &factory, qint64 take)
    : m_session(factory.services().accessTokens)
    , m_stored(factory, KeychainAccounts::qorCloudToken, take)
{
}

Result<QString, KeyringReadError> TakeCloudToken::get()
{
    // The session is asked on every call and its answer is not cached, so a token it renews
    // mid-take is the one returned; a session that is gone or fails falls back to the stored item,
    // which is cached once read.
    if (const std::shared_ptr<AccessTokenSource> session = m_session.lock()) {
        Result<QString, AccessTokenSource::Error> token = session->validAccessToken();
        if (token)
            return std::move(token).value();
        // Without a session of its own the stored item is all there is (the cloud says if it
        // is still good).
        Log::stt().notice(QStringLiteral("cloud token: not from the session (%1)").arg(token.error().message));
    }
    return m_stored.get();
}

Result<QString, KeyringReadError> ProviderFactory::takeSecret(const QString &account, qint64 take) const
{
    const std::shared_ptr<KeychainStore> store = m_services.keychain;
    // With no keychain service the key is an empty string rather than a failure, so callers go on
    // to build their clients.
    if (!store)
        return QString();
    // A missing or unlocked item answers at once; only an item in a locked keyring raises the
    // prompt, which the user may answer while the take waits.
    KeychainRead how;
    // mayPrompt lets the read raise an unlock prompt, and limit bounds how long it waits for the
    // user to answer it.
    how.mayPrompt = true;
    how.limit = m_services.unlockWait;
    // Logs only when up is true, but forwards every call, tagged with the take number, to
    // unlockPrompt when one is set.
    how.prompt = [prompt = m_services.unlockPrompt, account, take, wait = m_services.unlockWait](bool up) {
        if (up)
            Log::stt().notice(QStringLiteral("key %1: in a locked keyring, waiting up to %2 ms for the unlock")
                                  .arg(account)
                                  .arg(wait.count()));
        if (prompt)
            prompt(take, up);
    };
    const auto item = store->read(KeychainAccounts::service, account, how);
    // A found item still becomes an empty string if its bytes are not valid UTF-8.
    if (item)
        return utf8Text(item.value());
    // Any keychain status other than Locked or Unavailable is reported as noAnswer.
    KeyringReadError error{account, KeyringReadError::Kind::noAnswer};
    switch (item.error().status) {
    case KeychainError::Locked:
        error.kind = KeyringReadError::Kind::locked;
        break;
    case KeychainError::Unavailable:
        error.kind = KeyringReadError::Kind::noService;
        break;
    default:
        break;
    }
    Log::stt().notice(QStringLiteral("key %1: %2 (%3)").arg(account, describe(error), item.error().message));
    return Failure{error};
}

std::shared_ptr<TranscriptionCoordinator>
ProviderFactory::makeProviderTranscriptionCoordinator(const TakeSettings &take,
                                                     std::shared_ptr<TakeCloudToken> cloudToken) const
{
    // services.http is dereferenced here, so it must be set; the lambdas below capture these
    // locals and never refer back to the factory.
    const STTLanguageSettings stt = take.languageSettings();
    const ProviderServices services = m_services;
    const HttpClient http = *services.http;
    const ProviderEndpoints &endpoints = services.endpoints;
    // For upload-only providers, the coordinator's live client is a NullRealtimeClient.
    const auto noStream = [] { return std::make_shared<NullRealtimeClient>(); };

    // Keys are read where a client is built: the batch factory runs on the stream queue, the
    // live client reads its key when its stream starts there.
    switch (take.provider) {
    case STTProvider::qorCloud: {
        QORCloudConfig config;
        config.baseURL = take.qorCloudURL;
        config.language = noneWhenAutomatic(stt.language);
        config.cleanupLevel = take.cleanupLevel; // the server cleans at the user's level
        config.vocabulary = take.vocabulary;
        config.tone = take.tone;
        config.notes = take.notes;
        // A caller may pass a token source shared with other work on the take; otherwise one is
        // made here for this take.
        if (!cloudToken)
            cloudToken = std::make_shared<TakeCloudToken>(*this, take.take);
        const auto timeout = endpoints.uploadTimeout.value_or(QORCloudBatchClient::defaultTimeout);
        // The lambda is mutable because each run writes the token into its own config copy.
        return TranscriptionCoordinator::create(noStream, [cloudToken, config, http, timeout]() mutable {
            // Read when the upload is needed, so a token refreshed during the take is the one sent.
            return clientFor(cloudToken->get(), [&](const QString &token) {
                config.token = token;
                return std::make_shared<QORCloudBatchClient>(config, http, timeout);
            });
        });
    }
    case STTProvider::grok: {
        // One TakeSecret is shared by the live and the upload factory, so whichever builds first
        // reads the keychain and the other reuses that result.
        const GrokRealtimeConfig config = grokConfig(stt.language, take.keyterms());
        const QUrl live = endpoints.xaiLive;
        const QUrl upload = endpoints.xaiBatch;
        const QString language = stt.language;
        const auto key = std::make_shared<TakeSecret>(*this, KeychainAccounts::xaiApiKey, take.take);
        const auto timeout = endpoints.uploadTimeout.value_or(GrokBatchClient::defaultTimeout);
        return TranscriptionCoordinator::create(
            [key, config, live, http] {
                return std::make_shared<KeyedRealtimeClient>([key, config, live, http] {
                    // A failed read gives the live client an empty key, while the upload factory
                    // below turns the same failure into a FailingBatchClient.
                    return std::make_shared<GrokRealtimeClient>(key->get().valueOr(QString()), config, http, live);
                });
            },
            [key, language, upload, http, timeout] {
                return clientFor(key->get(), [&](const QString &secret) {
                    return std::make_shared<GrokBatchClient>(secret, language, http, upload, timeout);
                });
            });
    }
    case STTProvider::deepgram: {
        const DeepgramConfig config = deepgramConfig(stt.language, take.keyterms());
        const QUrl live = endpoints.deepgramLive;
        const QUrl upload = endpoints.deepgramBatch;
        // The upload client gets the optional language, nullopt for "auto", whereas the grok
        // upload gets the string unchanged.
        const std::optional<QString> language = noneWhenAutomatic(stt.language);
        const auto key = std::make_shared<TakeSecret>(*this, KeychainAccounts::deepgramApiKey, take.take);
        const auto timeout = endpoints.uploadTimeout.value_or(DeepgramBatchClient::defaultTimeout);
        return TranscriptionCoordinator::create(
            [key, config, live, http] {
                return std::make_shared<KeyedRealtimeClient>([key, config, live, http] {
                    return std::make_shared<DeepgramRealtimeClient>(key->get().valueOr(QString()), config, http, live);
                });
            },
            [key, language, upload, http, timeout] {
                return clientFor(key->get(), [&](const QString &secret) {
                    return std::make_shared<DeepgramBatchClient>(secret, language, http, upload, timeout);
                });
            });
    }
    case STTProvider::whisperLocal:
        // The local engine needs no key and no network; only the engines service is captured.
        return TranscriptionCoordinator::create(noStream, [engines = services.engines] {
            return std::make_shared<WhisperLocalClient>(engines);
        });
    case STTProvider::officeServer: {
        OfficeServerConfig config;
        config.baseURL = take.officeServerURL;
        config.language = stt.language;
        config.translate = stt.translate;
        const auto key = std::make_shared<TakeSecret>(*this, KeychainAccounts::officeServerToken, take.take);
        const auto timeout = endpoints.uploadTimeout.value_or(OfficeServerBatchClient::defaultTimeout);
        return TranscriptionCoordinator::create(noStream, [key, config, http, timeout] {
            // The explicit return type lets both branches, FailingBatchClient and
            // OfficeServerBatchClient, yield the same pointer type.
            return clientFor(key->get(), [&](const QString &token) -> std::shared_ptr<BatchTranscribing> {
                // The client says only that its address or token is missing: say which.
                if (token.isEmpty())
                    return std::make_shared<FailingBatchClient>(
                        TranscriptionError(MissingKeyError{KeychainAccounts::officeServerToken},
                                           QStringLiteral("no office server token in the keyring")),
                        QStringLiteral("nothing (no office server token)"));
                // The captured config is const in this non-mutable lambda, so each build puts the
                // token into a fresh copy.
                OfficeServerConfig withToken = config;
                withToken.token = token;
                return std::make_shared<OfficeServerBatchClient>(withToken, http, timeout);
            });
        });
    }
    case STTProvider::groqTurbo:
    case STTProvider::groqLargeV3: {
        // groqTurbo picks the turbo model and groqLargeV3 the full one; everything else in this
        // case is shared.
        const QString model = take.provider == STTProvider::groqTurbo ? QStringLiteral("whisper-large-v3-turbo")
                                                                      : QStringLiteral("whisper-large-v3");
        // "auto" goes through as it is: the client then leaves the language out and Whisper
        // detects it; forcing English would mistranscribe everyone else.
        const QString language = stt.language;
        const bool translate = stt.translate;
        const QUrl upload = endpoints.groq;
        const auto key = std::make_shared<TakeSecret>(*this, KeychainAccounts::groqApiKey, take.take);
        const auto timeout = endpoints.uploadTimeout.value_or(GroqBatchClient::defaultTimeout);
        return TranscriptionCoordinator::create(noStream, [key, model, language, translate, upload, http, timeout] {
            return clientFor(key->get(), [&](const QString &secret) {
                return std::make_shared<GroqBatchClient>(secret, language, model, translate, std::nullopt, http,
                                                         upload, timeout);
            });
        });
    }
    }
    // Only for a provider value not handled above: the coordinator's upload factory yields a null
    // client.
    return TranscriptionCoordinator::create(noStream, [] { return std::shared_ptr<BatchTranscribing>(); });
}

// Unlike the transcription path, keys here are read as soon as the cleaner is built, and a failed
// read becomes an empty key through valueOr.
std::shared_ptr<TextCleaning> ProviderFactory::makeCleaner(const TakeSettings &take, CleanupLevel level) const
{
    // A clean-up key still locked away after the wait is as good as none: the text goes as heard.
    const HttpClient &http = *m_services.http;
    switch (take.provider) {
    case STTProvider::qorCloud:
        // The qorCloud server cleans at the level sent with the upload, so no local clean-up runs.
        return std::make_shared<PassthroughCleaner>();
    case STTProvider::officeServer: {
        if (level == CleanupLevel::off)
            return std::make_shared<PassthroughCleaner>();
        OfficeServerConfig config;
        config.baseURL = take.officeServerURL;
        // Read now; a failed read leaves the token empty and the cleaner is built either way.
        config.token = takeSecret(KeychainAccounts::officeServerToken, take.take).valueOr(QString());
        return std::make_shared<OfficeServerCleanerClient>(config, level, take.vocabulary, take.notes, http);
    }
    default:
        break;
    }
    // Clean-up off: the engines' clients would return the text unchanged, so they are not built and
    // their keys not read (a locked one would raise a prompt for nothing).
    const bool keyed = take.cleanerEngine == CleanupEngine::grok || take.cleanerEngine == CleanupEngine::groq;
    // Only the keyed engines short-circuit when clean-up is off; the apple engine goes on to the
    // language-model check even then.
    if (keyed && level == CleanupLevel::off)
        return std::make_shared<PassthroughCleaner>();

    switch (take.cleanerEngine) {
    case CleanupEngine::grok: {
        CleanupTransport transport;
        transport.endpoint = m_services.endpoints.grokCleanup;
        return std::make_shared<CleanerClient>(takeSecret(KeychainAccounts::xaiApiKey, take.take).valueOr(QString()),
                                               take.cleanerModel, std::nullopt,
                                               level, take.vocabulary, take.notes, CleanupEngine::grok,
                                               m_services.quotaGate, take.tone, http, transport);
    }
    case CleanupEngine::groq: {
        CleanupTransport transport;
        transport.endpoint = m_services.endpoints.groqCleanup;
        // Two fixed model names are passed here, where grok passes take.cleanerModel and nullopt.
        return std::make_shared<CleanerClient>(takeSecret(KeychainAccounts::groqApiKey, take.take).valueOr(QString()),
                                               QStringLiteral("qwen/qwen3.8-27b"),
                                               QStringLiteral("openai/gpt-oss-20b"), level, take.vocabulary,
                                               take.notes, CleanupEngine::groq, m_services.quotaGate, take.tone, http,
                                               transport);
    }
    case CleanupEngine::apple:
        // Falls through to the language-model check below, which an engine value outside the
        // switch also reaches.
        break;
    }
    // Used only when a language model is supplied and reports itself available; otherwise a
    // PassthroughCleaner is returned with a notice.
    if (m_services.languageModel && m_services.languageModel->isAvailable())
        return std::make_shared<AppleCleanerClient>(level, take.vocabulary, take.notes, m_services.languageModel);
    Log::cleaner().notice(QStringLiteral("apple engine selected but unavailable \u2192 passthrough"));
    return std::make_shared<PassthroughCleaner>();
}

void ProviderFactory::prewarmConnections(const TakeSettings &take) const
{
    QList<QUrl> origins;
    // Absent or invalid URLs are skipped. Path, query, fragment and user info are stripped,
    // leaving scheme, host and port, so two endpoints on one host share a single preconnect.
    const auto add = [&origins](const std::optional<QUrl> &url) {
        if (!url || !url->isValid())
            return;
        const QUrl origin = url->adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment
                                          | QUrl::RemoveUserInfo);
        if (!origins.contains(origin))
            origins.append(origin);
    };

    // The upload. The live streams open their own connections; their uploads are only a fallback.
    switch (take.provider) {
    case STTProvider::qorCloud:
        // The server cleans too, on the same connection.
        if (const auto base = QORCloudModels::normalizedBase(take.qorCloudURL))
            add(base.value());
        break;
    case STTProvider::officeServer: {
        OfficeServerConfig config;
        config.baseURL = take.officeServerURL;
        // base() takes the address inside a config, as the office server clients do; add() skips a
        // result that is absent or invalid.
        add(OfficeServerModels::base(config));
        break;
    }
    case STTProvider::groqTurbo:
    case STTProvider::groqLargeV3:
        add(m_services.endpoints.groq);
        break;
    // whisperLocal needs no connection, so nothing is added for these three.
    case STTProvider::grok:
    case STTProvider::deepgram:
    case STTProvider::whisperLocal:
        break;
    }

    // The clean-up.
    if (take.provider != STTProvider::qorCloud && take.provider != STTProvider::officeServer
        && take.cleanupLevel != CleanupLevel::off) {
        switch (take.cleanerEngine) {
        case CleanupEngine::grok:
            // An endpoint set in the services wins; otherwise endpoint(engine) supplies the
            // address, so defaults() still prewarms clean-up.
            add(m_services.endpoints.grokCleanup ? m_services.endpoints.grokCleanup : endpoint(CleanupEngine::grok));
            break;
        case CleanupEngine::groq:
            add(m_services.endpoints.groqCleanup ? m_services.endpoints.groqCleanup : endpoint(CleanupEngine::groq));
            break;
        case CleanupEngine::apple:
            break; // on this system
        }
    }

    // Preconnecting after collection opens each distinct origin once.
    for (const QUrl &origin : std::as_const(origins))
        m_services.http->preconnect(origin);
}

} // namespace murvane
