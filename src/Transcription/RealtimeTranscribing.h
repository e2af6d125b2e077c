#pragma once
// A provider's live stream for one take: open it, feed PCM while the user speaks, ask for the
// final text at the end. start() and finish() block their caller (the transcription
// coordinator's stream queue, never the main thread).

#include "Support/Result.h"
#include "Transcription/TranscriptionError.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace murvane {

class RealtimeTranscribing {
public:
    using TextUpdate = std::function<void(const QString &runningText)>;

    virtual ~RealtimeTranscribing() = default;

    // Called with the whole running transcript whenever it changes; set before start().
    virtual TextUpdate onTextUpdate() const = 0;
    virtual void setOnTextUpdate(TextUpdate callback) = 0;

    // Blocks until the stream accepts audio; fails when it cannot be opened (missing key,
    // transport error, the client's own connect time limit).
    virtual Status<TranscriptionError> start() = 0;
    // One chunk of 16 kHz mono s16le PCM; never waits for the network.
    virtual void sendAudio(const QByteArray &chunk) = 0;
    // Ends the audio and blocks until the final transcript is known or the client's own limits
    // run out; the text may be empty.
    virtual QString finish() = 0;
    // Safe after a failed start() and more than once.
    virtual void close() = 0;
    // After finish(): the stream broke off, failed or went silent before its final answer, so
    // what finish() returned may miss speech.
    virtual bool dropped() const { return false; }
};

} // namespace murvane
