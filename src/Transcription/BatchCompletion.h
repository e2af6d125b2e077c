#pragma once
// A BatchTranscribing completion bound to where its caller receives it (the rule in
// BatchTranscribing.h): back on the main thread when transcribe() was called there, else on a
// thread-pool thread; never on the network thread and never inside transcribe() itself.

#include "Transcription/BatchTranscribing.h"

namespace murvane {

class BatchCompletion final {
public:
    using Outcome = Result<QString, TranscriptionError>;

    // Notes the calling thread, so make it inside transcribe().
    explicit BatchCompletion(BatchTranscribing::Completion completion);

    // From any thread: queued to the main thread (the application object is the receiver; once
    // it is gone the completion is dropped), or started on a thread-pool thread.
    void deliver(Outcome outcome) const;
    // From a worker thread the client runs its own work on: runs right there, unless the call
    // came from the main thread (then as deliver()).
    void deliverFromWorker(Outcome outcome) const;

private:
    BatchTranscribing::Completion m_completion;
    bool m_calledOnMainThread = false;
};

} // namespace murvane
