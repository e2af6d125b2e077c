#pragma once
// Uploads a whole take to Groq's OpenAI-style audio API (one of its Whisper models) and returns
// the transcript, or with `translate` an English translation. One request per take, no retry.
// Groq's turbo model cannot translate, so a translation always goes to translationModel().

#include "Network/HttpClient.h"
#include "Transcription/BatchTranscribing.h"
#include "Transcription/UploadBatchError.h"
#include "Transcription/UploadClient.h"

#include <QUrl>

#include <chrono>
#include <optional>

namespace murvane {

class GroqBatchClient final : public BatchTranscribing {
public:
    using BatchError = UploadBatchError<GroqBatchClient>;

    static constexpr std::chrono::milliseconds defaultTimeout{60'000};
    // Groq's API host; tests pass a loopback base instead.
    static QUrl defaultBaseUrl();
    // base + /openai/v1/audio/transcriptions, and base + /openai/v1/audio/translations.
    static QUrl endpoint(const QUrl &base = defaultBaseUrl());
    static QUrl translateEndpoint(const QUrl &base = defaultBaseUrl());

    // The model that serves translations, whichever model transcribes.
    static QString translationModel();

    // `language` is sent as given, except "auto" or empty (Whisper then detects the language) and
    // when translating; a missing or empty prompt is not sent.
    GroqBatchClient(QString apiKey, QString language, QString model, bool translate, std::optional<QString> prompt,
                    HttpClient &session, QUrl baseURL = defaultBaseUrl(),
                    std::chrono::milliseconds timeout = defaultTimeout);

    // Without a key, or with a base URL that may not carry it, fails without a request. Errors
    // are a BatchError, or the HttpFailure of a transport problem unchanged.
    void transcribe(const QByteArray &wav, Completion completion) override;
    QString uploadTarget() const override;

private:
    const QString m_apiKey;
    const QString m_language;
    const QString m_model;
    const bool m_translate;
    const std::optional<QString> m_prompt;
    const UploadClient m_upload;
    const QUrl m_baseURL;
    const std::chrono::milliseconds m_timeout;
};

} // namespace murvane
