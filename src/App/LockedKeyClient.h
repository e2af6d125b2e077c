#pragma once
// The upload client of a take whose key stayed in a locked keyring: it sends nothing and fails at
// once with the LockedKeyError.

#include "App/LockedKeyError.h"
#include "Transcription/BatchTranscribing.h"

namespace murvane {

class LockedKeyClient final : public BatchTranscribing {
public:
    explicit LockedKeyClient(LockedKeyError error);

    void transcribe(const QByteArray &wav, Completion completion) override;
    QString uploadTarget() const override;

private:
    const LockedKeyError m_error;
};

} // namespace murvane
