/*
 * Sends one take to xAI as a single multipart POST. transcribe() first checks the key and base URL
 * through UploadClient, then builds the body with makeMultipartBody and logs the request. It hands
 * UploadClient a handler that turns the response into trimmed text or a BatchError. A refused key,
 * a non-success status and an undecodable body each become a BatchError, and UploadClient does the
 * sending and delivers the outcome.
 */
#include "Providers/Xai/GrokBatchClient.h"

#include "Network/MultipartBody.h"
#include "Providers/Xai/GrokBatchResponse.h"
#include "Providers/Xai/GrokLanguage.h"
#include "Network/ReplyText.h"
#include "Support/Log.h"
#include "Support/UnicodeText.h"

namespace murvane {

namespace {

TranscriptionError wrapped(const GrokBatchClient::BatchError &error)
{
    return TranscriptionError(error, error.description());
}

} // namespace

QUrl GrokBatchClient::defaultBaseUrl()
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
    // xAI formats (numbers, currencies) only for a given language and refuses "format" without one.
    if (const std::optional<QString> code = GrokLanguage::wireCode(language)) {
        body.addField(QStringLiteral("format"), QStringLiteral("true"));
        body.addField(QStringLiteral("language"), *code);
    }
    body.addFile(QStringLiteral("file"), QStringLiteral("audio.wav"), QStringLiteral("audio/wav"), wav);
    return body.data();
}

GrokBatchClient::GrokBatchClient(QString apiKey, QString language, const HttpClient &session, QUrl baseURL,
                                 std::chrono::milliseconds timeout)
    : m_apiKey(std::move(apiKey))
    , m_language(std::move(language))
    , m_upload(session, QStringLiteral("batch"))
    , m_baseURL(std::move(baseURL))
    , m_timeout(timeout)
{
}

QString GrokBatchClient::uploadTarget() const
{
    return QStringLiteral("xai POST ") + endpoint(m_baseURL).path();
}

void GrokBatchClient::transcribe(const QByteArray &wav, Completion completion)
{
    // The check comes before the boundary and body are built, so a refused key costs no work and
    // sends no request.
    if (!m_upload.acceptsKey(m_apiKey, m_baseURL)) {
        m_upload.fail(wrapped(BatchError::of(BatchError::Kind::missingAPIKey)), std::move(completion));
        return;
    }

    // Each request gets a fresh boundary, and the same string must appear in both the content type
    // and the body it delimits.
    const QString boundary = MultipartBody::newBoundary();
    const HttpRequest request = UploadClient::post(endpoint(m_baseURL), "Bearer " + m_apiKey.toUtf8(),
                                                   "multipart/form-data; boundary=" + boundary.toUtf8(),
                                                   makeMultipartBody(boundary, wav, m_language), m_timeout);
    // The log line has the URL, body size and language, but not the authorization header.
    Log::stt().notice(QStringLiteral("batch request POST %1 multipartBytes=%2 lang=%3")
                          .arg(request.url.toString(QUrl::FullyEncoded))
                          .arg(request.body.size())
                          .arg(m_language));

    // The handler captures a copy of the UploadClient, not this client, so it does not refer to
    // `this` when the reply arrives.
    m_upload.send(request, [upload = m_upload](const HttpResponse &response) -> UploadClient::Outcome {
        if (!response.isSuccess())
            return upload.failedStatus(response, wrapped(BatchError::httpStatus(response.status, ReplyText::reason(response.body))));
        // Every HTTP answer has a body here (possibly empty), so there is no "no data" case: an
        // empty body fails to decode like any other unreadable one.
        const Result<GrokBatchResponse, QString> decoded = GrokBatchResponse::decode(response.body);
        if (!decoded)
            return upload.undecodable(decoded.error(), response.body,
                                      wrapped(BatchError::of(BatchError::Kind::decode)));
        // The trimmed transcript is the success outcome; the other decoded members are ignored.
        return UnicodeText::trimmed(decoded.value().text);
    }, std::move(completion));
}

} // namespace murvane
