/*
 * Wraps a network failure as a transcription error, described by its message or else its kind
 * name.
 */
#include "Transcription/TranscriptionError.h"

namespace murvane {

TranscriptionError TranscriptionError::transport(const HttpFailure &failure)
{
    return TranscriptionError(failure, failure.message.isEmpty() ? HttpFailure::kindName(failure.kind) : failure.message);
}

} // namespace murvane
