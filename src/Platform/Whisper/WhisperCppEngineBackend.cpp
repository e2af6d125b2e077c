/*
 * Loads a whisper.cpp model into an engine, or reports the engine missing when the build lacks
 * whisper.cpp. load finds the model file through WhisperModelManager, makes a context with default
 * parameters and hands it to a WhisperCppEngine. That engine owns the context and frees it when
 * the last shared owner lets go. transcribe runs one greedy decode at a time under a mutex and
 * returns each segment's text. Every failure goes through engineError.
 */
#include "Platform/Whisper/WhisperCppEngineBackend.h"

#include "Providers/Whisper/WhisperEngineError.h"
#include "Providers/Whisper/WhisperModelManager.h"

#include <QFile>

#include <climits>
#include <mutex>

#if defined(MURVANE_HAVE_WHISPER)
#include <whisper.h>
#endif

namespace murvane {

namespace {

// The same description is both the engine error's text and the transcription error's message.
TranscriptionError engineError(WhisperEngineError::Kind kind, const QString &description)
{
    return TranscriptionError(WhisperEngineError{kind, description}, description);
}

#if defined(MURVANE_HAVE_WHISPER)

// Not copyable, so whisper_free runs once for each context.
class WhisperCppEngine final : public WhisperEngine {
public:
    explicit WhisperCppEngine(whisper_context *context)
        : m_context(context)
    {
    }
    ~WhisperCppEngine() override { whisper_free(m_context); }
    WhisperCppEngine(const WhisperCppEngine &) = delete;
    WhisperCppEngine &operator=(const WhisperCppEngine &) = delete;

    Result<QStringList, TranscriptionError> transcribe(const std::vector<float> &samples) override
    {
        // Nothing to hear: the engine's answer to no audio is no results.
        if (samples.empty())
            return QStringList();
        // whisper_full takes the sample count as an int, so a take longer than INT_MAX
        // (2147483647) samples cannot be passed.
        if (samples.size() > size_t(INT_MAX))
            return Failure{engineError(WhisperEngineError::Kind::transcriptionFailed, QStringLiteral("take too long for the engine"))};

        // One context decodes one take at a time.
        const std::lock_guard lock(m_mutex);
        whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
        // Decoding stays at the engine's defaults; only its console output is switched off.
        params.print_progress = false;
        params.print_realtime = false;
        params.print_timestamps = false;
        params.print_special = false;
        // Any status but 0 is a failure; its code goes into the message.
        const int status = whisper_full(m_context, params, samples.data(), int(samples.size()));
        if (status != 0)
            return Failure{engineError(WhisperEngineError::Kind::transcriptionFailed,
                                       QStringLiteral("whisper.cpp failed to transcribe (code %1)").arg(status))};
        QStringList texts;
        const int segments = whisper_full_n_segments(m_context);
        for (int i = 0; i < segments; ++i)
            texts.append(QString::fromUtf8(whisper_full_get_segment_text(m_context, i)));
        return texts;
    }

private:
    whisper_context *const m_context;
    std::mutex m_mutex;
};

#endif

} // namespace

// A build-time answer: it does not check that a model file exists.
bool WhisperCppEngineBackend::isAvailable() const
{
#if defined(MURVANE_HAVE_WHISPER)
    return true;
#else
    return false;
#endif
}

Result<std::shared_ptr<WhisperEngine>, TranscriptionError> WhisperCppEngineBackend::load(const WhisperEngineConfiguration &configuration)
{
#if defined(MURVANE_HAVE_WHISPER)
    // No file for the variant means modelMissing, with the variant named in the message.
    const std::optional<QString> file = WhisperModelManager::modelFile(configuration.downloadFolder, configuration.modelVariant);
    if (!file)
        return Failure{engineError(WhisperEngineError::Kind::modelMissing,
                                   QStringLiteral("no model file for %1 in the model folder").arg(configuration.modelVariant))};
    const whisper_context_params params = whisper_context_default_params();
    whisper_context *context = whisper_init_from_file_with_params(QFile::encodeName(*file).constData(), params);
    if (!context)
        return Failure{engineError(WhisperEngineError::Kind::loadFailed,
                                   QStringLiteral("whisper.cpp could not load the model file %1").arg(*file))};
    // The derived engine's pointer converts to the base type; the context lives as long as any
    // holder of it.
    return std::shared_ptr<WhisperEngine>(std::make_shared<WhisperCppEngine>(context));
#else
    // Without whisper.cpp the configuration goes unread.
    Q_UNUSED(configuration);
    return Failure{engineError(WhisperEngineError::Kind::engineMissing,
                               QStringLiteral("no on-device speech engine in this build (whisper.cpp not found at build time)"))};
#endif
}

} // namespace murvane
