/*
 * Sends each take as one multipart POST to the office server's "transcribe" path with a bearer
 * token and returns the text decoded by `OfficeServerModels::decode`. `transcribe` checks the base
 * URL and token, then the host policy, and only then builds the request. Both refusals report
 * missingConfig, and only the log tells them apart. The callback holds its own copy of the
 * UploadClient and maps a non-2xx status, an empty body and a malformed reply to errors.
 */
#include "Providers/OfficeServer/OfficeServerBatchClient.h"

#include "Network/BaseUrlPolicy.h"
#include "Network/MultipartBody.h"
#include "Providers/OfficeServer/OfficeServerModels.h"
#include "Support/Log.h"

namespace murvane {

namespace {

TranscriptionError wrapped(const OfficeServerBatchClient::BatchError &error)
{
    return TranscriptionError(error, error.description());
}

} // namespace

// Any kind the switch does not return for, decode included, ends at the final "decode".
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
    , m_upload(session, QStringLiteral("office server"))
    , m_timeout(timeout)
{
}

QString OfficeServerBatchClient::uploadTarget() const
{
    const std::optional<QUrl> base = OfficeServerModels::base(m_config);
    const QString transcribe = QStringLiteral("transcribe");
    return QStringLiteral("office server POST ")
        + (base ? OfficeServerModels::appendingPathComponent(*base, transcribe).path() : transcribe);
}

void OfficeServerBatchClient::transcribe(const QByteArray &wav, Completion completion)
{
    const CategoryLog &log = Log::stt();
    const std::optional<QUrl> base = OfficeServerModels::base(m_config);
    // An empty token counts as missing configuration, just like an unparsable URL.
    if (!base || m_config.token.isEmpty()) {
        log.notice(QStringLiteral("office server batch aborted: missing URL/token"));
        m_upload.fail(wrapped(BatchError::of(BatchError::Kind::missingConfig)), std::move(completion));
        return;
    }
    // The token must not travel in the clear beyond the local network.
    if (const auto allowed = BaseUrlPolicy::requireOfficeServerHost(*base); !allowed) {
        log.notice(QStringLiteral("office server batch aborted: ") + allowed.error());
        // A host refused by the policy is reported to the caller as missingConfig, and only the
        // log keeps the policy's reason.
        m_upload.fail(wrapped(BatchError::of(BatchError::Kind::missingConfig)), std::move(completion));
        return;
    }

    const QUrl url = OfficeServerModels::appendingPathComponent(*base, QStringLiteral("transcribe"));
    MultipartBody body;
    // Unlike the Groq client, language is always sent, and an empty setting becomes "auto".
    body.addField(QStringLiteral("language"), m_config.language.isEmpty() ? QStringLiteral("auto") : m_config.language);
    // Keyterms ["Qt", "CMake"] become "Qt, CMake". An empty list still sends an empty
    // `initial_prompt` field.
    body.addField(QStringLiteral("initial_prompt"), m_config.keyterms.join(QStringLiteral(", ")));
    body.addField(QStringLiteral("translate"), m_config.translate ? QStringLiteral("true") : QStringLiteral("false"));
    body.addFile(QStringLiteral("file"), QStringLiteral("audio.wav"), QStringLiteral("audio/wav"), wav);

    const HttpRequest request = UploadClient::post(url, "Bearer " + m_config.token.toUtf8(),
                                                   body.contentTypeHeader(), body.data(), m_timeout);
    // The log gives the WAV size, not the multipart size, and strips user info from the URL.
    log.notice(QStringLiteral("office server batch POST %1 wavBytes=%2").arg(url.toString(QUrl::RemoveUserInfo)).arg(wav.size()));

    m_upload.send(request, [upload = m_upload](const HttpResponse &response) -> UploadClient::Outcome {
        if (!response.isSuccess())
            return upload.failedStatus(response, wrapped(BatchError::httpStatus(response.status)));
        if (response.body.isEmpty())
            return Failure{wrapped(BatchError::of(BatchError::Kind::decode))};
        Result<QString, JsonDecodingError> text = OfficeServerModels::decode(response.body);
        if (!text) {
            const JsonDecodingError &error = text.error();
            // A malformed reply reaches the completion as the JsonDecodingError itself, not as a
            // BatchError.
            return upload.undecodable(error.description, response.body, TranscriptionError(error, error.description));
        }
        // `OfficeServerModels::decode` has already trimmed the text.
        return std::move(text).value();
    }, std::move(completion));
}

} // namespace murvane
