/*
 * A transcription client that never uploads. transcribe ignores the audio and delivers a failure
 * carrying the locked-key error, with a message naming the account.
 */
#include "App/LockedKeyClient.h"

#include "Transcription/BatchCompletion.h"

namespace murvane {

LockedKeyClient::LockedKeyClient(LockedKeyError error)
    : m_error(std::move(error))
{
}

void LockedKeyClient::transcribe(const QByteArray &, Completion completion)
{
    BatchCompletion(std::move(completion))
        .deliver(Failure{TranscriptionError(m_error, QStringLiteral("the keyring holding %1 stayed locked")
                                                         .arg(m_error.account))});
}

QString LockedKeyClient::uploadTarget() const
{
    return QStringLiteral("nothing (the key is in a locked keyring)");
}

} // namespace murvane
