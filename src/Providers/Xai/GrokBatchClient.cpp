#include "Providers/Xai/GrokBatchClient.h"

#include "Network/BaseUrlPolicy.h"
#include "Network/MultipartBody.h"
#include "Support/Log.h"
#include "Support/UnicodeText.h"
#include "Network/BodyExcerpt.h"
#include "Providers/Xai/GrokBatchResponse.h"

namespace murvane {

namespace {

TranscriptionError wrapped(const GrokBatchClient::BatchError &error)
{
    return TranscriptionError(error, error.description());
}

} // namespace

QUrl GrokBatchClient::defaultBaseURL()
{
    return QUrl(QStringLiteral("https://api.x.ai"));
}

QUrl GrokBatchClient::endpoint(const QUrl &base)
{
    QUrl url = base;
    url.setPath(QStringLiteral("/v1/stt"));
    url.setQuery(QString());
    return url;
}

QByteArray GrokBatchClient::makeMultipartBody(const QString &boundary, const QByteArray &wav, const QString &language)
{
    MultipartBody body(boundary);
    body.addField(QStringLiteral("format"), QStringLiteral("true"));
    const QString trimmed = UnicodeText::trimmed(language);
    if (!trimmed.isEmpty() && trimmed != QLatin1String("auto"))
        body.addField(QStringLiteral("language"), trimmed);
    body.addFile(QStringLiteral("file"), QStringLiteral("audio.wav"), QStringLiteral("audio/wav"), wav);
    return body.data();
}

GrokBatchClient::GrokBatchClient(QString apiKey, QString language, HttpClient &session, QUrl baseURL,
                                 std::chrono::milliseconds timeout)
    : m_apiKey(std::move(apiKey))
    , m_language(std::move(language))
    , m_session(session)
    , m_baseURL(std::move(baseURL))
    , m_timeout(timeout)
{
}

void GrokBatchClient::transcribe(const QByteArray &wav, Completion completion)
{
    const CategoryLog &log = Log::stt();
    if (m_apiKey.isEmpty()) {
        log.notice(QStringLiteral("batch aborted: missing API key"));
        completion(Failure{wrapped(BatchError::of(BatchError::Kind::missingAPIKey))});
        return;
    }
    // The key must not travel in the clear; an address that would send it so counts as unset.
    if (const auto allowed = BaseUrlPolicy::requireSecureOrLoopback(m_baseURL); !allowed) {
        log.notice(QStringLiteral("batch aborted: ") + allowed.error());
        completion(Failure{wrapped(BatchError::of(BatchError::Kind::missingAPIKey))});
        return;
    }

    const QString boundary = MultipartBody::newBoundary();
    HttpRequest request;
    request.method = "POST";
    request.url = endpoint(m_baseURL);
    request.timeout = m_timeout;
    request.headers = {
        {"Authorization", "Bearer " + m_apiKey.toUtf8()},
        {"Content-Type", "multipart/form-data; boundary=" + boundary.toUtf8()},
    };
    request.body = makeMultipartBody(boundary, wav, m_language);

    log.notice(QStringLiteral("batch request POST %1 multipartBytes=%2 lang=%3")
                   .arg(request.url.toString(QUrl::FullyEncoded))
                   .arg(request.body.size())
                   .arg(m_language));

    m_session.send(request, CancellationToken(), [completion = std::move(completion)](HttpResult result) {
        const CategoryLog &log = Log::stt();
        if (!result) {
            const TranscriptionError error = TranscriptionError::transport(result.error());
            log.notice(QStringLiteral("batch transport error: ") + error.localizedDescription());
            completion(Failure{error});
            return;
        }
        const HttpResponse &response = result.value();
        log.notice(QStringLiteral("batch HTTP status=%1 bodyLen=%2").arg(response.status).arg(response.body.size()));

        if (!response.isSuccess()) {
            log.notice(QStringLiteral("batch non-2xx body: ") + bodyExcerpt(response.body, errorBodyExcerptLength));
            completion(Failure{wrapped(BatchError::httpStatus(response.status))});
            return;
        }
        // Every HTTP answer has a body here (possibly empty), so there is no "no data" case: an
        // empty body fails to decode like any other unreadable one.
        const Result<GrokBatchResponse, QString> decoded = GrokBatchResponse::decode(response.body);
        if (!decoded) {
            log.notice(QStringLiteral("batch decode error: %1 body: %2")
                           .arg(decoded.error(), bodyExcerpt(response.body, replyBodyExcerptLength)));
            completion(Failure{wrapped(BatchError::of(BatchError::Kind::decode))});
            return;
        }
        completion(UnicodeText::trimmed(decoded.value().text));
    });
}

} // namespace murvane
