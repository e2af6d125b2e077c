#pragma once
// One message of Deepgram's live-transcription socket.

#include "Support/Result.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace murvane {

struct DeepgramStreamEvent {
    struct Alternative {
        std::optional<QString> transcript;
        std::optional<double> confidence; // decoded, not used
        bool operator==(const Alternative &) const = default;
    };
    struct Channel {
        std::optional<QList<Alternative>> alternatives;
        bool operator==(const Channel &) const = default;
    };

    QString type;
    std::optional<bool> isFinal;     // "is_final"
    std::optional<bool> speechFinal; // "speech_final": decoded, not used
    std::optional<Channel> channel;

    // Needs a string "type"; every other member may be absent or null, but one of the wrong JSON
    // type fails the whole message. The error says why, for a log line.
    [[nodiscard]] static Result<DeepgramStreamEvent, QString> decode(const QByteArray &json);

    // The first alternative's transcript; nothing when it is absent or empty.
    std::optional<QString> bestTranscript() const;

    bool operator==(const DeepgramStreamEvent &) const = default;
};

} // namespace murvane
