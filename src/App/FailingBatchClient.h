#pragma once
// The upload client of a take that cannot be sent (its key stayed in a locked keyring, or there is
// no key at all): it sends nothing and fails at once with the error it was given.

#include "Transcription/BatchTranscribing.h"

namespace murvane {

class FailingBatchClient final : public BatchTranscribing {
public:
    FailingBatchClient(TranscriptionError error, QString target);

    void transcribe(const QByteArray &wav, Completion completion) override;
    QString uploadTarget() const override;

private:
    const TranscriptionError m_error;
    const QString m_target;
};

} // namespace murvane
