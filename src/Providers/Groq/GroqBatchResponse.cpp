#include "Providers/Groq/GroqBatchResponse.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace murvane {

Result<GroqBatchResponse, QString> GroqBatchResponse::decode(const QByteArray &body)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return Failure{QStringLiteral("reply is not JSON (%1)").arg(parseError.errorString())};
    if (!document.isObject())
        return Failure{QStringLiteral("reply is not a JSON object")};
    const QJsonValue text = document.object().value(QStringLiteral("text"));
    if (!text.isString())
        return Failure{QStringLiteral("reply has no string \"text\"")};
    return GroqBatchResponse{text.toString()};
}

} // namespace murvane
