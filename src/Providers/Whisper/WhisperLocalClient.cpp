/*
 * Transcribes a take with the on-device engine. transcribe() checks on the calling thread that the
 * build has an engine and then that the model file is present, and fails at once if either is
 * missing. It then strips the WAV header, converts the s16 samples to floats and hands them to a
 * thread-pool task. The task fetches the engine from the shared EngineCache, transcribes, joins
 * the result texts, and delivers either text or an error through BatchCompletion's worker path.
 * localizedDescription gives the message for the two errors raised here.
 */
#include "Providers/Whisper/WhisperLocalClient.h"

#include "Audio/AudioFormat.h"
#include "Providers/Whisper/WhisperModelManager.h"
#include "Support/Log.h"
#include "Support/UnicodeText.h"
#include "Transcription/BatchCompletion.h"

#include <QThreadPool>
#include <QtEndian>

namespace murvane {

namespace {

TranscriptionError wrapped(WhisperLocalClient::WhisperError error)
{
    return TranscriptionError(error, WhisperLocalClient::localizedDescription(error));
}

} // namespace

QString WhisperLocalClient::localizedDescription(WhisperError error)
{
    switch (error) {
    case WhisperError::engineMissing:
        return QStringLiteral("no on-device engine in this build (built without whisper.cpp) \u2014 see the "
                              "README, \u201COn-device transcription (Whisper)\u201D");
    case WhisperError::modelNotDownloaded:
        // Breaking out sends this case to the model-folder message after the switch, and any value
        // not handled in the switch gets that message too.
        break;
    }
    return QStringLiteral("Whisper model not found under %1 \u2014 see the README, \u201COn-device transcription "
                          "(Whisper)\u201D")
        .arg(WhisperModelManager::modelFolder());
}

WhisperLocalClient::WhisperLocalClient(std::shared_ptr<EngineCache> cache)
    : m_cache(std::move(cache))
{
}

QByteArray WhisperLocalClient::pcmPayload(const QByteArray &wav)
{
    // A WAV that is header-only or shorter has no payload and yields an empty sample vector later.
    if (wav.size() <= AudioFormat::headerSize)
        return {};
    return wav.mid(AudioFormat::headerSize);
}

std::vector<float> WhisperLocalClient::floatSamples(const QByteArray &pcm16)
{
    // Integer division drops an odd trailing byte: 5 bytes give 2 samples.
    const qsizetype count = pcm16.size() / 2;
    std::vector<float> samples(static_cast<size_t>(count));
    const char *bytes = pcm16.constData();
    for (qsizetype i = 0; i < count; ++i)
        samples[size_t(i)] = float(qFromLittleEndian<qint16>(bytes + 2 * i)) * (1.0f / 32768.0f);
    return samples;
}

QString WhisperLocalClient::uploadTarget() const
{
    return QStringLiteral("whisper on this device (no upload)");
}

void WhisperLocalClient::transcribe(const QByteArray &wav, Completion completion)
{
    const CategoryLog &log = Log::stt();
    // The same completion serves the early failures below on this thread and, captured by value,
    // the worker's deliveries.
    const BatchCompletion done(std::move(completion));
    // Without an engine no model helps: that is what the user must mend first.
    if (!m_cache->isEngineAvailable()) {
        log.notice(QStringLiteral("whisper transcribe aborted: no on-device engine in this build"));
        done.deliver(Failure{wrapped(WhisperError::engineMissing)});
        return;
    }
    if (!WhisperModelManager::isDownloaded()) {
        log.notice(QStringLiteral("whisper transcribe aborted: model not downloaded"));
        done.deliver(Failure{wrapped(WhisperError::modelNotDownloaded)});
        return;
    }

    std::vector<float> samples = floatSamples(pcmPayload(wav));
    log.notice(QStringLiteral("whisper transcribe: samples=%1").arg(samples.size()));

    // The shared_ptr copy keeps the cache alive for the task even if this client is destroyed
    // before the task runs.
    auto task = [cache = m_cache, samples = std::move(samples), done] {
        const CategoryLog &log = Log::stt();
        // Fetching the engine happens on the worker, so any blocking load the cache does stays off
        // the caller's thread.
        const auto engine = cache->get();
        if (!engine) {
            log.notice(QStringLiteral("whisper transcribe error: ") + engine.error().localizedDescription());
            done.deliverFromWorker(Failure{engine.error()});
            return;
        }
        const Result<QStringList, TranscriptionError> results = engine.value()->transcribe(samples);
        if (!results) {
            log.notice(QStringLiteral("whisper transcribe error: ") + results.error().localizedDescription());
            done.deliverFromWorker(Failure{results.error()});
            return;
        }
        // Results ["Hello", "world."] become "Hello world."; whitespace at either end is then
        // removed.
        const QString text = UnicodeText::trimmed(results.value().join(QLatin1Char(' ')));
        // Only the grapheme count is logged, not the transcript.
        log.notice(QStringLiteral("whisper FINAL len=%1").arg(UnicodeText::graphemeCount(text)));
        done.deliverFromWorker(text);
    };
    QThreadPool::globalInstance()->start(std::move(task));
}

} // namespace murvane
