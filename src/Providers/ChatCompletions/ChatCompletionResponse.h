#pragma once
// The part of a chat-completions reply that clean-up reads: each choice's message.

#include "Support/Result.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace murvane {

struct ChatCompletionResponse {
    struct Message {
        QString role;
        QString content;
        bool operator==(const Message &) const = default;
    };
    struct Choice {
        Message message;
        bool operator==(const Choice &) const = default;
    };

    QList<Choice> choices;

    // "choices", "message", "role" and "content" are required where they appear; other keys are
    // ignored. The error describes what is missing, for the log line.
    [[nodiscard]] static Result<ChatCompletionResponse, QString> decode(const QByteArray &body);

    // The first choice's content; empty without a choice.
    QString firstContent() const { return choices.isEmpty() ? QString() : choices.first().message.content; }

    bool operator==(const ChatCompletionResponse &) const = default;
};

} // namespace murvane
