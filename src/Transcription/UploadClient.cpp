/*
 * Shared plumbing of the whole-take upload clients: post() shapes the request, acceptsKey() gates
 * it, and send() passes it to the HttpClient held by value, logs the transport result and hands
 * any answer to the client's reader. The reader then uses failedStatus() or undecodable() to log
 * the body under its rule and return the client's error, and fail() ends an upload refused before
 * any request.
 */
#include "Transcription/UploadClient.h"

#include "Network/BaseUrlPolicy.h"
#include "Network/ReplyText.h"
#include "Support/Log.h"

namespace murvane {

UploadClient::UploadClient(const HttpClient &http, QString logName)
    : m_http(http)
    , m_logName(std::move(logName))
{
}

HttpRequest UploadClient::post(const QUrl &url, const QByteArray &authorization, const QByteArray &contentType,
                               const QByteArray &body, std::chrono::milliseconds timeout)
{
    HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.timeout = timeout;
    // Headers go in the listed order, Authorization then Content-Type, and the body is set exactly
    // as given.
    request.headers = {
        {"Authorization", authorization},
        {"Content-Type", contentType},
    };
    request.body = body;
    return request;
}

bool UploadClient::acceptsKey(const QString &apiKey, const QUrl &base) const
{
    // The empty-key check runs first, so a missing key is what gets logged even when the address
    // would also be refused.
    if (apiKey.isEmpty()) {
        Log::stt().notice(m_logName + QStringLiteral(" aborted: missing API key"));
        return false;
    }
    // The key must not travel in the clear; an address that would send it so counts as unset.
    if (const auto allowed = BaseUrlPolicy::requireSecureOrLoopback(base); !allowed) {
        Log::stt().notice(m_logName + QStringLiteral(" aborted: ") + allowed.error());
        return false;
    }
    return true;
}

void UploadClient::fail(TranscriptionError error, BatchTranscribing::Completion completion) const
{
    // The error goes through the same BatchCompletion wrapper that send() uses, so both paths end
    // the caller's completion in one way.
    BatchCompletion(std::move(completion)).deliver(Failure{std::move(error)});
}

void UploadClient::send(const HttpRequest &request, ReadReply read, BatchTranscribing::Completion completion) const
{
    const BatchCompletion done(std::move(completion));
    // The callback captures the log name, reader and completion by value and not this, so it
    // reaches into no member of this object when it runs on the network thread; the token is a
    // fresh one that nothing here cancels.
    m_http.send(request, CancellationToken(), [logName = m_logName, read = std::move(read), done](HttpResult result) {
        const CategoryLog &log = Log::stt();
        // A transport failure never reaches the reader; only an answer, of any status, does.
        if (!result) {
            const TranscriptionError error = TranscriptionError::transport(result.error());
            log.notice(logName + QStringLiteral(" transport error: ") + error.localizedDescription());
            done.deliver(Failure{error});
            return;
        }
        const HttpResponse &response = result.value();
        log.notice(logName + QStringLiteral(" HTTP status=%1 bodyLen=%2").arg(response.status).arg(response.body.size()));
        done.deliver(read(response));
    });
}

UploadClient::Outcome UploadClient::failedStatus(const HttpResponse &response, TranscriptionError error) const
{
    Log::stt().notice(m_logName + QStringLiteral(" non-2xx body: ")
                      + ReplyText::excerpt(response.body, ReplyText::errorExcerptLength));
    return Failure{std::move(error)};
}

UploadClient::Outcome UploadClient::undecodable(const QString &why, const QByteArray &body,
                                                TranscriptionError error) const
{
    // A reply that was meant to carry the transcript: its excerpt stays out of the journal.
    Log::stt().notice(LogLine::withPrivate(m_logName + QStringLiteral(" decode error: ") + why + QStringLiteral(" body: "),
                                           ReplyText::excerpt(body, ReplyText::replyExcerptLength)));
    return Failure{std::move(error)};
}

} // namespace murvane
