#include "Providers/Cloud/QORCloudBatchClient.h"

#include "Network/MultipartBody.h"
#include "Support/Log.h"
#include "Providers/Cloud/QORCloudModels.h"

#include <QStringDecoder>
#include <QTextBoundaryFinder>

namespace murvane {

namespace {

// Replies may carry dictated text, so a log line shows no more of a body than this.
constexpr qsizetype previewLength = 40;

TranscriptionError wrapped(const QORCloudError &error)
{
    return TranscriptionError(error, error.userMessage());
}

// The body's first characters, or a marker when it is not UTF-8.
QString bodyPreview(const QByteArray &body)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(body);
    if (decoder.hasError())
        return QStringLiteral("<non-utf8 or empty>");
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype count = 0; count < previewLength; ++count) {
        if (graphemes.toNextBoundary() < 0)
            return text;
    }
    return text.left(graphemes.position());
}

} // namespace

QORCloudBatchClient::QORCloudBatchClient(QORCloudConfig config, HttpClient &session, std::chrono::milliseconds timeout)
    : m_config(std::move(config))
    , m_session(session)
    , m_timeout(timeout)
{
}

void QORCloudBatchClient::transcribe(const QByteArray &wav, Completion completion)
{
    if (m_config.token.isEmpty()) {
        Log::stt().notice(QStringLiteral("qor cloud aborted: no token (not signed in)"));
        completion(Failure{wrapped(QORCloudError::of(QORCloudError::Kind::missingToken))});
        return;
    }
    const Result<QUrl, QORCloudError> base = QORCloudModels::serviceBase(m_config.baseURL);
    if (!base) {
        if (base.error().kind == QORCloudError::Kind::badBaseURL)
            Log::stt().notice(QStringLiteral("qor cloud aborted: bad base URL"));
        completion(Failure{wrapped(base.error())});
        return;
    }

    const QUrl url = QORCloudModels::appendingPath(base.value(), {QStringLiteral("v1"), QStringLiteral("dictate")});
    const QString boundary = MultipartBody::newBoundary();

    HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.timeout = m_timeout;
    request.headers = {
        {"Authorization", "Bearer " + m_config.token.toUtf8()},
        {"Content-Type", "multipart/form-data; boundary=" + boundary.toUtf8()},
    };
    request.body = QORCloudModels::multipartBody(boundary, wav, m_config.language, m_config.cleanupLevel,
                                                 m_config.vocabulary, m_config.tone, m_config.notes);

    Log::stt().notice(QStringLiteral("qor cloud POST %1 wavBytes=%2 cleanup=%3")
                          .arg(url.toString(QUrl::RemoveUserInfo))
                          .arg(wav.size())
                          .arg(QORCloudModels::wireCleanupLevel(m_config.cleanupLevel)));

    m_session.send(request, CancellationToken(), [completion = std::move(completion)](HttpResult result) {
        if (!result) {
            const HttpFailure &failure = result.error();
            const TranscriptionError error = TranscriptionError::transport(failure);
            Log::stt().notice(QStringLiteral("qor cloud transport error: %1").arg(error.localizedDescription()));
            completion(Failure{error});
            return;
        }
        const HttpResponse &response = result.value();
        Log::stt().notice(QStringLiteral("qor cloud HTTP status=%1 bodyLen=%2").arg(response.status).arg(response.body.size()));

        if (response.isSuccess()) {
            if (response.body.isEmpty()) {
                completion(Failure{wrapped(QORCloudError::of(QORCloudError::Kind::decode))});
                return;
            }
            Result<QString, QORCloudError> text = QORCloudModels::decodeTranscript(response.body);
            if (text) {
                completion(std::move(text).value());
                return;
            }
            Log::stt().notice(QStringLiteral("qor cloud decode error, body: %1").arg(bodyPreview(response.body)));
            completion(Failure{wrapped(text.error())});
            return;
        }

        std::optional<QString> retryAfter;
        if (const auto header = response.header("Retry-After"))
            retryAfter = QString::fromUtf8(*header);
        std::optional<QByteArray> body;
        if (!response.body.isEmpty())
            body = response.body;
        const QORCloudError error = QORCloudModels::decodeError(response.status, body, retryAfter);
        Log::stt().notice(QStringLiteral("qor cloud error: %1 body: %2").arg(error.userMessage(), bodyPreview(response.body)));
        completion(Failure{wrapped(error)});
    });
}

} // namespace murvane
