#include "Providers/Deepgram/DeepgramBatchClient.h"

#include "Network/BaseUrlPolicy.h"
#include "Support/Log.h"
#include "Support/UnicodeText.h"
#include "Network/BodyExcerpt.h"
#include "Providers/Deepgram/DeepgramBatchResponse.h"
#include "Network/EncodedQuery.h"

namespace murvane {

namespace {

TranscriptionError wrapped(const DeepgramBatchClient::BatchError &error)
{
    return TranscriptionError(error, error.description());
}

EncodedQuery::Items fixedItems()
{
    return {{QStringLiteral("model"), QStringLiteral("nova-3")}, {QStringLiteral("smart_format"), QStringLiteral("true")}};
}

} // namespace

QUrl DeepgramBatchClient::defaultBaseURL()
{
    return QUrl(QStringLiteral("https://api.deepgram.com"));
}

QUrl DeepgramBatchClient::endpoint(const QUrl &base)
{
    QUrl url = base;
    url.setPath(QStringLiteral("/v1/listen"));
    return EncodedQuery::withItems(url, fixedItems());
}

QUrl DeepgramBatchClient::requestURL(const std::optional<QString> &language, const QUrl &base)
{
    const QString trimmed = UnicodeText::trimmed(language.value_or(QString()));
    if (trimmed.isEmpty() || trimmed == QLatin1String("auto"))
        return endpoint(base);
    EncodedQuery::Items items = fixedItems();
    items.append({QStringLiteral("language"), trimmed});
    return EncodedQuery::withItems(endpoint(base), items);
}

DeepgramBatchClient::DeepgramBatchClient(QString apiKey, std::optional<QString> language, HttpClient &session,
                                         QUrl baseURL, std::chrono::milliseconds timeout)
    : m_apiKey(std::move(apiKey))
    , m_language(std::move(language))
    , m_session(session)
    , m_baseURL(std::move(baseURL))
    , m_timeout(timeout)
{
}

void DeepgramBatchClient::transcribe(const QByteArray &wav, Completion completion)
{
    const CategoryLog &log = Log::stt();
    if (m_apiKey.isEmpty()) {
        log.notice(QStringLiteral("deepgram batch aborted: missing API key"));
        completion(Failure{wrapped(BatchError::of(BatchError::Kind::missingAPIKey))});
        return;
    }
    // The key must not travel in the clear; an address that would send it so counts as unset.
    if (const auto allowed = BaseUrlPolicy::requireSecureOrLoopback(m_baseURL); !allowed) {
        log.notice(QStringLiteral("deepgram batch aborted: ") + allowed.error());
        completion(Failure{wrapped(BatchError::of(BatchError::Kind::missingAPIKey))});
        return;
    }

    HttpRequest request;
    request.method = "POST";
    request.url = requestURL(m_language, m_baseURL);
    request.timeout = m_timeout;
    request.headers = {
        {"Authorization", "Token " + m_apiKey.toUtf8()},
        {"Content-Type", "audio/wav"},
    };
    request.body = wav;

    log.notice(QStringLiteral("deepgram batch POST %1 wavBytes=%2")
                   .arg(request.url.toString(QUrl::FullyEncoded))
                   .arg(request.body.size()));

    m_session.send(request, CancellationToken(), [completion = std::move(completion)](HttpResult result) {
        const CategoryLog &log = Log::stt();
        if (!result) {
            const TranscriptionError error = TranscriptionError::transport(result.error());
            log.notice(QStringLiteral("deepgram batch transport error: ") + error.localizedDescription());
            completion(Failure{error});
            return;
        }
        const HttpResponse &response = result.value();
        log.notice(QStringLiteral("deepgram batch HTTP status=%1 bodyLen=%2")
                       .arg(response.status)
                       .arg(response.body.size()));

        if (!response.isSuccess()) {
            log.notice(QStringLiteral("deepgram batch non-2xx body: ")
                       + bodyExcerpt(response.body, errorBodyExcerptLength));
            completion(Failure{wrapped(BatchError::httpStatus(response.status))});
            return;
        }
        // Every HTTP answer has a body here (possibly empty), so there is no "no data" case: an
        // empty body fails to decode like any other unreadable one.
        const Result<DeepgramBatchResponse, QString> decoded = DeepgramBatchResponse::decode(response.body);
        if (!decoded) {
            log.notice(QStringLiteral("deepgram batch decode error: %1 body: %2")
                           .arg(decoded.error(), bodyExcerpt(response.body, replyBodyExcerptLength)));
            completion(Failure{wrapped(BatchError::of(BatchError::Kind::decode))});
            return;
        }
        completion(UnicodeText::trimmed(decoded.value().bestTranscript()));
    });
}

} // namespace murvane
