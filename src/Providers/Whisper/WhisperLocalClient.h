#pragma once
// Transcribes a whole take on this machine with the on-device engine; the audio never leaves it.
// Without the model (or without an engine in this build) every take fails at once.

#include "Transcription/BatchTranscribing.h"
#include "Providers/Whisper/EngineCache.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

namespace murvane {

class WhisperLocalClient final : public BatchTranscribing {
public:
    enum class WhisperError { modelNotDownloaded, engineMissing };
    static QString localizedDescription(WhisperError error);

    // `cache` belongs to whoever builds the client, with the platform's engine backend set.
    explicit WhisperLocalClient(std::shared_ptr<EngineCache> cache);

    // The engine runs on a thread-pool thread. Without the engine, or else without the model, the
    // take fails at once, without loading anything. Errors are a WhisperError, or the engine's own error
    // unchanged.
    void transcribe(const QByteArray &wav, Completion completion) override;
    QString uploadTarget() const override;

    // The bytes after the 44-byte header, which is not read (the recorder writes 16 kHz mono
    // s16); empty for a WAV of fewer than 45 bytes.
    static QByteArray pcmPayload(const QByteArray &wav);
    // Little-endian s16 scaled by 1/32768; an odd last byte is ignored.
    static std::vector<float> floatSamples(const QByteArray &pcm16);

private:
    const std::shared_ptr<EngineCache> m_cache;
};

} // namespace murvane
