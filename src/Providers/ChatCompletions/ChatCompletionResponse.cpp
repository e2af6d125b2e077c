#include "Providers/ChatCompletions/ChatCompletionResponse.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace murvane {

namespace {

std::optional<QString> stringMember(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

} // namespace

Result<ChatCompletionResponse, QString> ChatCompletionResponse::decode(const QByteArray &body)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return Failure{QStringLiteral("reply is not JSON (%1)").arg(parseError.errorString())};
    if (!document.isObject())
        return Failure{QStringLiteral("reply is not a JSON object")};
    const QJsonValue choices = document.object().value(QStringLiteral("choices"));
    if (!choices.isArray())
        return Failure{QStringLiteral("reply has no \"choices\" array")};

    ChatCompletionResponse response;
    for (const QJsonValue &entry : choices.toArray()) {
        const QJsonValue message = entry.toObject().value(QStringLiteral("message"));
        if (!entry.isObject() || !message.isObject())
            return Failure{QStringLiteral("a choice has no \"message\" object")};
        const auto role = stringMember(message.toObject(), QStringLiteral("role"));
        const auto content = stringMember(message.toObject(), QStringLiteral("content"));
        if (!role || !content)
            return Failure{QStringLiteral("a message lacks a string \"role\" or \"content\"")};
        response.choices.append(Choice{Message{*role, *content}});
    }
    return response;
}

} // namespace murvane
