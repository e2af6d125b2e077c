/*
 * Posts a whole WAV take to Deepgram's v1/listen endpoint with the key in a Token header. The
 * query carries the model and smart_format items, plus either the trimmed language or a request to
 * detect it. UploadClient does the send, status failure, decode failure and completion; this file
 * only builds the request and turns each failure into a BatchError carried inside a
 * TranscriptionError. A missing or refused key fails through the same completion path without any
 * request.
 */
#include "Providers/Deepgram/DeepgramBatchClient.h"

#include "Network/EncodedQuery.h"
#include "Providers/Deepgram/DeepgramBatchResponse.h"
#include "Network/ReplyText.h"
#include "Support/Log.h"
#include "Support/UnicodeText.h"

namespace murvane {

namespace {

// Keeps the BatchError itself as the payload and its description as the message, so callers can
// both match the kind and log the text.
TranscriptionError wrapped(const DeepgramBatchClient::BatchError &error)
{
    return TranscriptionError(error, error.description());
}

// Shared by endpoint and requestURL, so both URLs carry the same model and formatting items.
EncodedQuery::Items fixedItems()
{
    return {{QStringLiteral("model"), QStringLiteral("nova-3")}, {QStringLiteral("smart_format"), QStringLiteral("true")}};
}

} // namespace

QUrl DeepgramBatchClient::defaultBaseUrl()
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
    // Without a language Deepgram assumes English; "auto" asks it to detect the language.
    const QString trimmed = UnicodeText::trimmed(language.value_or(QString()));
    EncodedQuery::Items items = fixedItems();
    // For example, " de " gives language=de, while none, "" or "auto" gives detect_language=true.
    if (trimmed.isEmpty() || trimmed == QLatin1String("auto"))
        items.append({QStringLiteral("detect_language"), QStringLiteral("true")});
    else
        items.append({QStringLiteral("language"), trimmed});
    return EncodedQuery::withItems(endpoint(base), items);
}

DeepgramBatchClient::DeepgramBatchClient(QString apiKey, std::optional<QString> language, const HttpClient &session,
                                         QUrl baseURL, std::chrono::milliseconds timeout)
    : m_apiKey(std::move(apiKey))
    , m_language(std::move(language))
    , m_upload(session, QStringLiteral("deepgram batch"))
    , m_baseURL(std::move(baseURL))
    , m_timeout(timeout)
{
}

QString DeepgramBatchClient::uploadTarget() const
{
    // Reports only the path, as in "deepgram POST /v1/listen", so neither host nor query items
    // appear.
    return QStringLiteral("deepgram POST ") + endpoint(m_baseURL).path();
}

void DeepgramBatchClient::transcribe(const QByteArray &wav, Completion completion)
{
    // A missing key and a base URL that may not carry it are both reported as missingAPIKey.
    if (!m_upload.acceptsKey(m_apiKey, m_baseURL)) {
        m_upload.fail(wrapped(BatchError::of(BatchError::Kind::missingAPIKey)), std::move(completion));
        return;
    }

    const HttpRequest request = UploadClient::post(requestURL(m_language, m_baseURL), "Token " + m_apiKey.toUtf8(),
                                                   "audio/wav", wav, m_timeout);
    // The log line shows the full URL and the body size; the key travels in a header and is not
    // logged.
    Log::stt().notice(QStringLiteral("deepgram batch POST %1 wavBytes=%2")
                          .arg(request.url.toString(QUrl::FullyEncoded))
                          .arg(request.body.size()));

    // The handler captures its own copy of m_upload rather than this, so it does not reach back
    // into the client when the reply arrives.
    m_upload.send(request, [upload = m_upload](const HttpResponse &response) -> UploadClient::Outcome {
        if (!response.isSuccess())
            return upload.failedStatus(response, wrapped(BatchError::httpStatus(response.status, ReplyText::reason(response.body))));
        // Every HTTP answer has a body here (possibly empty), so there is no "no data" case: an
        // empty body fails to decode like any other unreadable one.
        const Result<DeepgramBatchResponse, QString> decoded = DeepgramBatchResponse::decode(response.body);
        if (!decoded)
            return upload.undecodable(decoded.error(), response.body,
                                      wrapped(BatchError::of(BatchError::Kind::decode)));
        // A readable reply with no transcript succeeds with "", so silence is not an error here.
        return UnicodeText::trimmed(decoded.value().bestTranscript());
    }, std::move(completion));
}

} // namespace murvane
