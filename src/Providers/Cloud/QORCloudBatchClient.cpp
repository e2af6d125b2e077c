/*
 * Sends a whole take as one multipart POST to v1/dictate and turns the reply into text or a
 * TranscriptionError. transcribe checks the token and then the base URL, and when either is
 * missing it fails through the upload client without sending anything. Otherwise it builds the
 * request and hands it, together with read, to UploadClient::send. read maps a success body
 * through decodeTranscript and a failure through decodeError, and logs only a short private
 * preview of the body.
 */
#include "Providers/Cloud/QORCloudBatchClient.h"

#include "Network/MultipartBody.h"
#include "Network/ReplyText.h"
#include "Providers/Cloud/QORCloudModels.h"
#include "Support/Log.h"

namespace murvane {

namespace {

// Keeps the QORCloudError itself inside the TranscriptionError, with userMessage as its text.
TranscriptionError wrapped(const QORCloudError &error)
{
    return TranscriptionError(error, error.userMessage());
}

// Replies may carry dictated text, so a log line shows no more of a body, failed or not, than
// the short preview, and that only in the private log file.
QString bodyPreview(const QByteArray &body)
{
    return ReplyText::excerpt(body, ReplyText::replyExcerptLength);
}

UploadClient::Outcome read(const HttpResponse &response)
{
    if (response.isSuccess()) {
        // A success with an empty body is a decode failure, not an empty transcript. A body whose
        // "text" is empty or blank still succeeds, with empty text.
        if (response.body.isEmpty())
            return Failure{wrapped(QORCloudError::of(QORCloudError::Kind::decode))};
        Result<QString, QORCloudError> text = QORCloudModels::decodeTranscript(response.body);
        if (text)
            return std::move(text).value();
        Log::stt().notice(LogLine::withPrivate(QStringLiteral("qor cloud decode error, body: "), bodyPreview(response.body)));
        return Failure{wrapped(text.error())};
    }

    // Every failure status, 429 and 503 included, goes straight to the completion. This client
    // never retries.
    const QORCloudError error = QORCloudModels::decodeError(response);
    Log::stt().notice(LogLine::withPrivate(QStringLiteral("qor cloud error: %1 body: ").arg(error.userMessage()),
                                           bodyPreview(response.body)));
    return Failure{wrapped(error)};
}

} // namespace

QORCloudBatchClient::QORCloudBatchClient(QORCloudConfig config, const HttpClient &session, std::chrono::milliseconds timeout)
    : m_config(std::move(config))
    , m_upload(session, QStringLiteral("qor cloud"))
    , m_timeout(timeout)
{
}

QString QORCloudBatchClient::uploadTarget() const
{
    return QStringLiteral("qor cloud POST ") + QORCloudModels::servicePath(m_config.baseURL, QStringLiteral("dictate"));
}

void QORCloudBatchClient::transcribe(const QByteArray &wav, Completion completion)
{
    // The token is checked before the base URL, so a signed-out user whose URL is also bad gets
    // missingToken.
    if (m_config.token.isEmpty()) {
        Log::stt().notice(QStringLiteral("qor cloud aborted: no token (not signed in)"));
        m_upload.fail(wrapped(QORCloudError::of(QORCloudError::Kind::missingToken)), std::move(completion));
        return;
    }
    const Result<QUrl, QORCloudError> base = QORCloudModels::serviceBase(m_config.baseURL);
    if (!base) {
        // Only badBaseURL is logged here, because serviceBase has already logged a refused address
        // (notConfigured).
        if (base.error().kind == QORCloudError::Kind::badBaseURL)
            Log::stt().notice(QStringLiteral("qor cloud aborted: bad base URL"));
        m_upload.fail(wrapped(base.error()), std::move(completion));
        return;
    }

    const QUrl url = QORCloudModels::appendingPath(base.value(), {QStringLiteral("v1"), QStringLiteral("dictate")});
    // A fresh boundary for each request. The same string goes into both the Content-Type header
    // and the body, and they must match.
    const QString boundary = MultipartBody::newBoundary();
    const HttpRequest request = UploadClient::post(
        url, "Bearer " + m_config.token.toUtf8(), "multipart/form-data; boundary=" + boundary.toUtf8(),
        QORCloudModels::multipartBody(boundary, wav, m_config.language, m_config.cleanupLevel, m_config.vocabulary,
                                      m_config.tone, m_config.notes),
        m_timeout);
    // RemoveUserInfo keeps any user name or password in the URL setting out of the log.
    Log::stt().notice(QStringLiteral("qor cloud POST %1 wavBytes=%2 cleanup=%3")
                          .arg(url.toString(QUrl::RemoveUserInfo))
                          .arg(wav.size())
                          .arg(QORCloudModels::wireCleanupLevel(m_config.cleanupLevel)));

    m_upload.send(request, read, std::move(completion));
}

} // namespace murvane
