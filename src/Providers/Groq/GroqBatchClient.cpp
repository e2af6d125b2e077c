#include "Providers/Groq/GroqBatchClient.h"

#include "Network/BaseUrlPolicy.h"
#include "Network/MultipartBody.h"
#include "Support/Log.h"
#include "Support/UnicodeText.h"
#include "Network/BodyExcerpt.h"
#include "Providers/Groq/GroqBatchResponse.h"

namespace murvane {

namespace {

TranscriptionError wrapped(const GroqBatchClient::BatchError &error)
{
    return TranscriptionError(error, error.description());
}

QUrl withPath(const QUrl &base, const QString &path)
{
    QUrl url = base;
    QString prefix = url.path();
    while (prefix.endsWith(QLatin1Char('/')))
        prefix.chop(1);
    url.setPath(prefix + path);
    return url;
}

} // namespace

QUrl GroqBatchClient::defaultBaseURL()
{
    return QUrl(QStringLiteral("https://api.groq.com"));
}

QUrl GroqBatchClient::endpoint(const QUrl &base)
{
    return withPath(base, QStringLiteral("/openai/v1/audio/transcriptions"));
}

QUrl GroqBatchClient::translateEndpoint(const QUrl &base)
{
    return withPath(base, QStringLiteral("/openai/v1/audio/translations"));
}

GroqBatchClient::GroqBatchClient(QString apiKey, QString language, QString model, bool translate,
                                 std::optional<QString> prompt, HttpClient &session, QUrl baseURL,
                                 std::chrono::milliseconds timeout)
    : m_apiKey(std::move(apiKey))
    , m_language(std::move(language))
    , m_model(std::move(model))
    , m_translate(translate)
    , m_prompt(std::move(prompt))
    , m_session(session)
    , m_baseURL(std::move(baseURL))
    , m_timeout(timeout)
{
}

void GroqBatchClient::transcribe(const QByteArray &wav, Completion completion)
{
    const CategoryLog &log = Log::stt();
    if (m_apiKey.isEmpty()) {
        log.notice(QStringLiteral("groq batch aborted: missing API key"));
        completion(Failure{wrapped(BatchError::of(BatchError::Kind::missingAPIKey))});
        return;
    }
    // The key must not travel in the clear; an address that would send it so counts as unset.
    if (const auto allowed = BaseUrlPolicy::requireSecureOrLoopback(m_baseURL); !allowed) {
        log.notice(QStringLiteral("groq batch aborted: ") + allowed.error());
        completion(Failure{wrapped(BatchError::of(BatchError::Kind::missingAPIKey))});
        return;
    }

    const QUrl url = m_translate ? translateEndpoint(m_baseURL) : endpoint(m_baseURL);
    MultipartBody body;
    body.addField(QStringLiteral("model"), m_model);
    if (!m_translate)
        body.addField(QStringLiteral("language"), m_language);
    if (m_prompt && !m_prompt->isEmpty())
        body.addField(QStringLiteral("prompt"), *m_prompt);
    body.addField(QStringLiteral("temperature"), QStringLiteral("0"));
    body.addField(QStringLiteral("response_format"), QStringLiteral("json"));
    body.addFile(QStringLiteral("file"), QStringLiteral("audio.wav"), QStringLiteral("audio/wav"), wav);

    HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.timeout = m_timeout;
    request.headers = {
        {"Authorization", "Bearer " + m_apiKey.toUtf8()},
        {"Content-Type", body.contentTypeHeader()},
    };
    request.body = body.data();

    log.notice(QStringLiteral("groq batch POST %1 model=%2 %3 multipartBytes=%4")
                   .arg(url.toString(QUrl::RemoveUserInfo), m_model,
                        m_translate ? QStringLiteral("TRANSLATE→en") : QString(QStringLiteral("lang=") + m_language))
                   .arg(request.body.size()));

    m_session.send(request, CancellationToken(), [completion = std::move(completion)](HttpResult result) {
        const CategoryLog &log = Log::stt();
        if (!result) {
            const TranscriptionError error = TranscriptionError::transport(result.error());
            log.notice(QStringLiteral("groq batch transport error: ") + error.localizedDescription());
            completion(Failure{error});
            return;
        }
        const HttpResponse &response = result.value();
        log.notice(QStringLiteral("groq batch HTTP status=%1 bodyLen=%2").arg(response.status).arg(response.body.size()));

        if (!response.isSuccess()) {
            log.notice(QStringLiteral("groq batch non-2xx body: ") + bodyExcerpt(response.body, errorBodyExcerptLength));
            completion(Failure{wrapped(BatchError::httpStatus(response.status))});
            return;
        }
        if (response.body.isEmpty()) {
            log.notice(QStringLiteral("groq batch decode error: no data"));
            completion(Failure{wrapped(BatchError::of(BatchError::Kind::decode))});
            return;
        }
        const Result<GroqBatchResponse, QString> decoded = GroqBatchResponse::decode(response.body);
        if (!decoded) {
            log.notice(QStringLiteral("groq batch decode error: %1 (%2) body: %3")
                           .arg(BatchError::of(BatchError::Kind::decode).description(), decoded.error(),
                                bodyExcerpt(response.body, replyBodyExcerptLength)));
            completion(Failure{wrapped(BatchError::of(BatchError::Kind::decode))});
            return;
        }
        completion(UnicodeText::trimmed(decoded.value().text));
    });
}

} // namespace murvane
