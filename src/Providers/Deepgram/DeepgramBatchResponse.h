#pragma once
// Deepgram's reply to a pre-recorded transcription request; only the first channel's first
// alternative is read.

#include "Support/Result.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace murvane {

struct DeepgramBatchResponse {
    struct Alternative {
        std::optional<QString> transcript;
        bool operator==(const Alternative &) const = default;
    };
    struct Channel {
        std::optional<QList<Alternative>> alternatives;
        bool operator==(const Channel &) const = default;
    };
    struct Results {
        std::optional<QList<Channel>> channels;
        bool operator==(const Results &) const = default;
    };

    std::optional<Results> results;

    // Every member may be absent or null; one of the wrong JSON type fails the whole reply. The
    // error says why, for a log line.
    [[nodiscard]] static Result<DeepgramBatchResponse, QString> decode(const QByteArray &json);

    // The first channel's first alternative's transcript, untrimmed; "" when anything on the way
    // is absent or empty.
    QString bestTranscript() const;

    bool operator==(const DeepgramBatchResponse &) const = default;
};

} // namespace murvane
