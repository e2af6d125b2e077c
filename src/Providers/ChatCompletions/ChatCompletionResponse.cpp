/*
 * Parses a chat-completions body into its choices, in reply order. The first choice without a
 * message object, or without a string role and content, fails the whole reply with a short
 * description for the log.
 */
#include "Providers/ChatCompletions/ChatCompletionResponse.h"

#include "Support/JsonMemberReader.h"

namespace murvane {

Result<ChatCompletionResponse, QString> ChatCompletionResponse::decode(const QByteArray &body)
{
    const Result<QJsonObject, QString> object = JsonMemberReader::parseObject(body);
    if (!object)
        return Failure{QStringLiteral("reply is ") + object.error()};
    JsonMemberReader reply(object.value());
    const std::optional<QJsonArray> choices = reply.optionalArray(QStringLiteral("choices"));
    if (!choices)
        return Failure{QStringLiteral("reply has no \"choices\" array")};

    ChatCompletionResponse response;
    // An empty "choices" array decodes to a response with no choices, whose firstContent is empty.
    for (const QJsonValue &entry : *choices) {
        JsonMemberReader choice(entry.toObject());
        const std::optional<QJsonObject> message = choice.optionalObject(QStringLiteral("message"));
        // A non-object entry reads as an empty object in the line above; checking isObject as well
        // fails it here whatever the reader returned.
        if (!entry.isObject() || !message)
            return Failure{QStringLiteral("a choice has no \"message\" object")};
        JsonMemberReader fields(*message);
        const QString role = fields.requiredString(QStringLiteral("role"));
        const QString content = fields.requiredString(QStringLiteral("content"));
        // The reader's ok() is checked once, after both fields have been read.
        if (!fields.ok())
            return Failure{QStringLiteral("a message lacks a string \"role\" or \"content\"")};
        response.choices.append(Choice{Message{role, content}});
    }
    return response;
}

} // namespace murvane
