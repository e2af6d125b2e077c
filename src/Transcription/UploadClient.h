#pragma once
// The upload path the whole-take clients share: one request through the injected HttpClient,
// the transport and status log lines, the client's own reading of the reply, and the completion
// delivered as BatchTranscribing promises. Each client keeps its request shape, its decoding and
// its error mapping; every log line here starts with the client's log name ("groq batch" …).

#include "Network/HttpClient.h"
#include "Transcription/BatchCompletion.h"

#include <QString>

#include <chrono>
#include <functional>

namespace murvane {

class UploadClient final {
public:
    using Outcome = Result<QString, TranscriptionError>;
    // Reads an answer of any status: the transcript, or the client's own error. It runs on the
    // network thread, so it decodes and logs and does nothing that waits.
    using ReadReply = std::function<Outcome(const HttpResponse &)>;

    UploadClient(const HttpClient &http, QString logName);

    // A POST with the Authorization and Content-Type headers, in that order.
    static HttpRequest post(const QUrl &url, const QByteArray &authorization, const QByteArray &contentType,
                            const QByteArray &body, std::chrono::milliseconds timeout);

    // For the clients sending an API key: true when there is one and `base` may carry it (https,
    // or plain http to a loopback host); otherwise logs "<name> aborted: missing API key" or
    // "<name> aborted: " and why the address is refused, and returns false.
    bool acceptsKey(const QString &apiKey, const QUrl &base) const;

    // Ends an upload that failed before any request (the client has logged why).
    void fail(TranscriptionError error, BatchTranscribing::Completion completion) const;
    // Sends the request. A transport failure is passed on unchanged ("<name> transport error: …");
    // an answer is logged with its status and length, then read by `read`.
    void send(const HttpRequest &request, ReadReply read, BatchTranscribing::Completion completion) const;

    // For `read`, the log lines with the body rules: "<name> non-2xx body: " and the first 300
    // characters of a failure body, or "<name> decode error: <why> body: " and the first 40 of an
    // unreadable 2xx body (it may hold dictated text). Both give `error` back as the outcome.
    Outcome failedStatus(const HttpResponse &response, TranscriptionError error) const;
    Outcome undecodable(const QString &why, const QByteArray &body, TranscriptionError error) const;

private:
    HttpClient m_http;
    QString m_logName;
};

} // namespace murvane
