#pragma once
// Groq's reply to an audio upload: only "text" is read, and it must be a string.

#include "Support/Result.h"

#include <QByteArray>
#include <QString>

namespace murvane {

struct GroqBatchResponse {
    QString text;

    // Fails (with the reason, for the log) on anything but a JSON object with a string "text";
    // other keys are ignored. The text is returned as sent, untrimmed.
    [[nodiscard]] static Result<GroqBatchResponse, QString> decode(const QByteArray &body);

    bool operator==(const GroqBatchResponse &) const = default;
};

} // namespace murvane
