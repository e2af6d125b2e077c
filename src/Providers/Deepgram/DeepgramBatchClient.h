#pragma once
// Uploads a whole take to Deepgram's pre-recorded transcription endpoint as the raw WAV body and
// returns the transcript. One request per take, no retry; the provider "deepgram" uses it for
// batch takes and as the fallback when streaming fails or yields no text.

#include "Network/HttpClient.h"
#include "Transcription/BatchTranscribing.h"
#include "Transcription/UploadBatchError.h"
#include "Transcription/UploadClient.h"

#include <QUrl>

#include <chrono>
#include <optional>

namespace murvane {

class DeepgramBatchClient final : public BatchTranscribing {
public:
    using BatchError = UploadBatchError<DeepgramBatchClient>;

    static constexpr std::chrono::milliseconds defaultTimeout{60'000};
    // Deepgram's API host; tests pass a loopback base instead.
    static QUrl defaultBaseUrl();
    // base + /v1/listen?model=nova-3&smart_format=true
    static QUrl endpoint(const QUrl &base = defaultBaseUrl());
    // The endpoint with, after the two fixed items, "language" (trimmed), or "detect_language" =
    // "true" when the language is none, empty or "auto" (Deepgram would otherwise assume English).
    static QUrl requestURL(const std::optional<QString> &language, const QUrl &base = defaultBaseUrl());

    // `language` is none when the take's language resolves to automatic detection.
    DeepgramBatchClient(QString apiKey, std::optional<QString> language, HttpClient &session,
                        QUrl baseURL = defaultBaseUrl(), std::chrono::milliseconds timeout = defaultTimeout);

    // Without a key, or with a base URL that may not carry it, fails without a request. Errors
    // are a BatchError, or the HttpFailure of a transport problem unchanged.
    void transcribe(const QByteArray &wav, Completion completion) override;
    QString uploadTarget() const override;

private:
    const QString m_apiKey;
    const std::optional<QString> m_language;
    const UploadClient m_upload;
    const QUrl m_baseURL;
    const std::chrono::milliseconds m_timeout;
};

} // namespace murvane
