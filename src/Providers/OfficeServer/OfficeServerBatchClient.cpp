#include "Providers/OfficeServer/OfficeServerBatchClient.h"

#include "Network/BaseUrlPolicy.h"
#include "Network/MultipartBody.h"
#include "Support/Log.h"
#include "Network/BodyExcerpt.h"
#include "Providers/OfficeServer/OfficeServerModels.h"

namespace murvane {

namespace {

TranscriptionError wrapped(const OfficeServerBatchClient::BatchError &error)
{
    return TranscriptionError(error, error.description());
}

} // namespace

QString OfficeServerBatchClient::BatchError::description() const
{
    switch (kind) {
    case Kind::httpStatus:
        return QStringLiteral("httpStatus(%1)").arg(status);
    case Kind::missingConfig:
        return QStringLiteral("missingConfig");
    case Kind::decode:
        break;
    }
    return QStringLiteral("decode");
}

OfficeServerBatchClient::OfficeServerBatchClient(OfficeServerConfig config, HttpClient &session,
                                                 std::chrono::milliseconds timeout)
    : m_config(std::move(config))
    , m_session(session)
    , m_timeout(timeout)
{
}

void OfficeServerBatchClient::transcribe(const QByteArray &wav, Completion completion)
{
    const CategoryLog &log = Log::stt();
    const std::optional<QUrl> base = OfficeServerModels::base(m_config);
    if (!base || m_config.token.isEmpty()) {
        log.notice(QStringLiteral("office server batch aborted: missing URL/token"));
        completion(Failure{wrapped(BatchError::of(BatchError::Kind::missingConfig))});
        return;
    }
    // The token must not travel in the clear beyond the local network.
    if (const auto allowed = BaseUrlPolicy::requireOfficeServerHost(*base); !allowed) {
        log.notice(QStringLiteral("office server batch aborted: ") + allowed.error());
        completion(Failure{wrapped(BatchError::of(BatchError::Kind::missingConfig))});
        return;
    }

    const QUrl url = OfficeServerModels::appendingPathComponent(*base, QStringLiteral("transcribe"));
    MultipartBody body;
    body.addField(QStringLiteral("language"), m_config.language.isEmpty() ? QStringLiteral("auto") : m_config.language);
    body.addField(QStringLiteral("initial_prompt"), m_config.keyterms.join(QStringLiteral(", ")));
    body.addField(QStringLiteral("translate"), m_config.translate ? QStringLiteral("true") : QStringLiteral("false"));
    body.addFile(QStringLiteral("file"), QStringLiteral("audio.wav"), QStringLiteral("audio/wav"), wav);

    HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.timeout = m_timeout;
    request.headers = {
        {"Authorization", "Bearer " + m_config.token.toUtf8()},
        {"Content-Type", body.contentTypeHeader()},
    };
    request.body = body.data();

    log.notice(QStringLiteral("office server batch POST %1 wavBytes=%2").arg(url.toString(QUrl::RemoveUserInfo)).arg(wav.size()));

    m_session.send(request, CancellationToken(), [completion = std::move(completion)](HttpResult result) {
        const CategoryLog &log = Log::stt();
        if (!result) {
            const TranscriptionError error = TranscriptionError::transport(result.error());
            log.notice(QStringLiteral("office server transport error: ") + error.localizedDescription());
            completion(Failure{error});
            return;
        }
        const HttpResponse &response = result.value();
        log.notice(QStringLiteral("office server HTTP status=%1 bodyLen=%2").arg(response.status).arg(response.body.size()));

        if (!response.isSuccess()) {
            log.notice(QStringLiteral("office server non-2xx body: ") + bodyExcerpt(response.body, errorBodyExcerptLength));
            completion(Failure{wrapped(BatchError::httpStatus(response.status))});
            return;
        }
        if (response.body.isEmpty()) {
            completion(Failure{wrapped(BatchError::of(BatchError::Kind::decode))});
            return;
        }
        Result<QString, JsonDecodingError> text = OfficeServerModels::decode(response.body);
        if (!text) {
            const JsonDecodingError &error = text.error();
            log.notice(QStringLiteral("office server decode error: %1 body: %2")
                           .arg(error.description, bodyExcerpt(response.body, replyBodyExcerptLength)));
            completion(Failure{TranscriptionError(error, error.description)});
            return;
        }
        completion(std::move(text).value());
    });
}

} // namespace murvane
