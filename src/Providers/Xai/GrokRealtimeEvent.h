#pragma once
// One event of xAI's streaming speech-to-text socket: "transcript.created" (the handshake),
// "transcript.partial" (one segment's interim or final text, keyed by its start offset),
// "transcript.done" (the text the final segments did not cover, empty when they covered it all)
// or "error".

#include "Support/Result.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace murvane {

struct GrokRealtimeEvent {
    QString type;
    std::optional<QString> text;
    std::optional<double> start;
    std::optional<bool> isFinal;     // "is_final"
    std::optional<bool> speechFinal; // "speech_final": decoded, not used
    std::optional<double> duration;  // decoded, not used
    std::optional<QString> message;  // an "error" event's description

    // Needs a string "type"; the other members may be absent or null, but one of the wrong JSON
    // type fails the whole event. The error says why, for a log line.
    [[nodiscard]] static Result<GrokRealtimeEvent, QString> decode(const QByteArray &json);

    bool operator==(const GrokRealtimeEvent &) const = default;
};

} // namespace murvane
