#pragma once
// The JSON body of a successful xAI upload. Only `text` is used.

#include "Support/Result.h"
#include "Providers/Xai/GrokWord.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace murvane {

struct GrokBatchResponse {
    QString text;
    std::optional<QString> language;
    std::optional<double> duration;
    std::optional<QList<GrokWord>> words;

    // Needs a string "text"; the other members may be absent or null, but one of the wrong JSON
    // type fails the whole reply. The error says why, for a log line.
    [[nodiscard]] static Result<GrokBatchResponse, QString> decode(const QByteArray &json);

    bool operator==(const GrokBatchResponse &) const = default;
};

} // namespace murvane
