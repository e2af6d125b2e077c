#pragma once
// A provider's one-shot transcription of a whole take (a 44-byte-header WAV of 16 kHz mono s16).

#include "Support/Result.h"
#include "Transcription/TranscriptionError.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace murvane {

class BatchTranscribing {
public:
    using Completion = std::function<void(Result<QString, TranscriptionError>)>;

    virtual ~BatchTranscribing() = default;

    // Returns at once; `completion` runs exactly once, later, with the transcript or the error:
    // when this was called on the main thread, queued back to the main thread (dropped if the
    // application object is gone by then); otherwise on a thread-pool thread, where it may block
    // (even on a blocking HTTP send). Never on the network thread, never before this returns (see
    // BatchCompletion). The caller may release the client right after this returns: whatever the
    // completion needs, the client keeps alive itself.
    virtual void transcribe(const QByteArray &wav, Completion completion) = 0;

    // Where the take goes, for the log: the provider and its request, "deepgram POST /v1/listen".
    virtual QString uploadTarget() const = 0;
};

} // namespace murvane
