#pragma once
// Uploads a whole take to xAI's speech-to-text endpoint in one multipart POST and returns the
// transcript. One request per take, no retry; the provider "grok" uses it for batch takes and as
// the fallback when streaming cannot start or yields no text.

#include "Network/HttpClient.h"
#include "Transcription/BatchTranscribing.h"
#include "Transcription/UploadBatchError.h"
#include "Transcription/UploadClient.h"

#include <QUrl>

#include <chrono>

namespace murvane {

class GrokBatchClient final : public BatchTranscribing {
public:
    using BatchError = UploadBatchError<GrokBatchClient>;

    static constexpr std::chrono::milliseconds defaultTimeout{30'000};
    // xAI's API host; tests pass a loopback base instead.
    static QUrl defaultBaseUrl();
    // base + /v1/stt
    static QUrl endpoint(const QUrl &base = defaultBaseUrl());

    // The fields "format" = "true" and "language" (GrokLanguage::wireCode) when there is a
    // language, nothing for blank or "auto", then the WAV as the file part "audio.wav".
    static QByteArray makeMultipartBody(const QString &boundary, const QByteArray &wav, const QString &language);

    // `language` is the take's language code, "auto" for automatic detection.
    GrokBatchClient(QString apiKey, QString language, HttpClient &session, QUrl baseURL = defaultBaseUrl(),
                    std::chrono::milliseconds timeout = defaultTimeout);

    // Without a key, or with a base URL that may not carry it, fails without a request. Errors
    // are a BatchError, or the HttpFailure of a transport problem unchanged.
    void transcribe(const QByteArray &wav, Completion completion) override;
    QString uploadTarget() const override;

private:
    const QString m_apiKey;
    const QString m_language;
    const UploadClient m_upload;
    const QUrl m_baseURL;
    const std::chrono::milliseconds m_timeout;
};

} // namespace murvane
