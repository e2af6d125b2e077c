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

    // Returns at once (or after failing early); `completion` runs exactly once, on a thread of
    // the client's choosing, with the transcript or the error. The caller may release the client
    // right after this returns: whatever the completion needs, the client keeps alive itself.
    virtual void transcribe(const QByteArray &wav, Completion completion) = 0;
};

} // namespace murvane
