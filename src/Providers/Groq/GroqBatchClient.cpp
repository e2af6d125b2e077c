/*
 * Sends each take as one multipart POST to Groq's transcription or, with `m_translate`,
 * translation path and hands the trimmed transcript to the completion. `transcribe` first asks the
 * shared UploadClient whether the key may go to the base URL, then picks the URL and model, builds
 * the form, logs and passes the request to `m_upload.send`. The reply callback turns a non-2xx
 * status, an empty body or an unparsable body into a wrapped BatchError. The callback captures its
 * own copy of the UploadClient, not `this`.
 */
#include "Providers/Groq/GroqBatchClient.h"

#include "Network/MultipartBody.h"
#include "Providers/Groq/GroqBatchResponse.h"
#include "Network/ReplyText.h"
#include "Support/Log.h"
#include "Support/UnicodeText.h"

namespace murvane {

namespace {

// Turns the provider's BatchError into the generic TranscriptionError, with its description as the
// message.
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

QUrl GroqBatchClient::defaultBaseUrl()
{
    return QUrl(QStringLiteral("https://api.groq.com"));
}

QUrl GroqBatchClient::endpoint(const QUrl &base)
{
    return withPath(base, QStringLiteral("/openai/v1/audio/transcriptions"));
}

QString GroqBatchClient::translationModel()
{
    return QStringLiteral("whisper-large-v3");
}

QUrl GroqBatchClient::translateEndpoint(const QUrl &base)
{
    return withPath(base, QStringLiteral("/openai/v1/audio/translations"));
}

GroqBatchClient::GroqBatchClient(QString apiKey, QString language, QString model, bool translate,
                                 std::optional<QString> prompt, const HttpClient &session, QUrl baseURL,
                                 std::chrono::milliseconds timeout)
    : m_apiKey(std::move(apiKey))
    , m_language(std::move(language))
    , m_model(std::move(model))
    , m_translate(translate)
    , m_prompt(std::move(prompt))
    , m_upload(session, QStringLiteral("groq batch"))
    , m_baseURL(std::move(baseURL))
    , m_timeout(timeout)
{
}

QString GroqBatchClient::uploadTarget() const
{
    // Only the path is named, so the target reads the same whatever host the base points to.
    return QStringLiteral("groq POST ") + (m_translate ? translateEndpoint(m_baseURL) : endpoint(m_baseURL)).path();
}

void GroqBatchClient::transcribe(const QByteArray &wav, Completion completion)
{
    // The key check comes before any form is built, so a refused key costs no copy of the WAV.
    if (!m_upload.acceptsKey(m_apiKey, m_baseURL)) {
        m_upload.fail(wrapped(BatchError::of(BatchError::Kind::missingAPIKey)), std::move(completion));
        return;
    }

    const QUrl url = m_translate ? translateEndpoint(m_baseURL) : endpoint(m_baseURL);
    // A translation ignores `m_model` and always uses `translationModel()`.
    const QString model = m_translate ? translationModel() : m_model;
    // Without a language Whisper detects it; "auto" is ours, not Groq's.
    const QString language = UnicodeText::trimmed(m_language);
    // For example, " de " trims to "de" and is sent; " auto ", an empty setting or any translation
    // sends no language field.
    const bool sendsLanguage = !m_translate && !language.isEmpty() && language != QLatin1String("auto");
    MultipartBody body;
    body.addField(QStringLiteral("model"), model);
    if (sendsLanguage)
        body.addField(QStringLiteral("language"), language);
    if (m_prompt && !m_prompt->isEmpty())
        body.addField(QStringLiteral("prompt"), *m_prompt);
    // A JSON reply is required because `GroqBatchResponse::decode` reads only a JSON object's
    // "text".
    body.addField(QStringLiteral("temperature"), QStringLiteral("0"));
    body.addField(QStringLiteral("response_format"), QStringLiteral("json"));
    body.addFile(QStringLiteral("file"), QStringLiteral("audio.wav"), QStringLiteral("audio/wav"), wav);

    const HttpRequest request =
        UploadClient::post(url, "Bearer " + m_apiKey.toUtf8(), body.contentTypeHeader(), body.data(), m_timeout);
    // `RemoveUserInfo` keeps URL credentials out of the log. When no language is sent, the line
    // shows "lang=auto".
    Log::stt().notice(QStringLiteral("groq batch POST %1 model=%2 %3 multipartBytes=%4")
                          .arg(url.toString(QUrl::RemoveUserInfo), model,
                               m_translate ? QStringLiteral("TRANSLATE→en")
                                           : QString(QStringLiteral("lang=") + (sendsLanguage ? language : QStringLiteral("auto"))))
                          .arg(request.body.size()));

    m_upload.send(request, [upload = m_upload](const HttpResponse &response) -> UploadClient::Outcome {
        // This one decode error serves both the empty-body branch and the unparsable-body branch.
        const BatchError decodeError = BatchError::of(BatchError::Kind::decode);
        if (!response.isSuccess())
            return upload.failedStatus(response, wrapped(BatchError::httpStatus(response.status, ReplyText::reason(response.body))));
        // An empty body fails as decode without going through `undecodable`, so no body is passed
        // on.
        if (response.body.isEmpty()) {
            Log::stt().notice(QStringLiteral("groq batch decode error: no data"));
            return Failure{wrapped(decodeError)};
        }
        const Result<GroqBatchResponse, QString> decoded = GroqBatchResponse::decode(response.body);
        if (!decoded) {
            // The log text joins the decode description with the parser's reason, and the
            // completion gets the plain decode error.
            return upload.undecodable(QStringLiteral("%1 (%2)").arg(decodeError.description(), decoded.error()),
                                      response.body, wrapped(decodeError));
        }
        // `decode` leaves the text untrimmed, so the surrounding white space is removed here.
        return UnicodeText::trimmed(decoded.value().text);
    }, std::move(completion));
}

} // namespace murvane
