/*
 * Parses the body as a JSON object and reads its required string "text". A body that is not an
 * object and a "text" that is missing or not a string each fail with a reason for the log.
 */
#include "Providers/Groq/GroqBatchResponse.h"

#include "Support/JsonMemberReader.h"

namespace murvane {

Result<GroqBatchResponse, QString> GroqBatchResponse::decode(const QByteArray &body)
{
    const Result<QJsonObject, QString> object = JsonMemberReader::parseObject(body);
    if (!object)
        return Failure{QStringLiteral("reply is ") + object.error()};
    JsonMemberReader reader(object.value());
    GroqBatchResponse response{reader.requiredString(QStringLiteral("text"))};
    // The reader's state is checked after `response` is built, so a failed read throws that value
    // away.
    if (!reader.ok())
        return Failure{QStringLiteral("reply has no string \"text\"")};
    return response;
}

} // namespace murvane
