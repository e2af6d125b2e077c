/*
 * Builds a GrokBatchResponse from an upload reply's JSON using JsonMemberReader. A parse error is
 * returned as it is. Every member is read before a single ok() check, so a problem with any of
 * them fails the whole decode with the reader's error.
 */
#include "Providers/Xai/GrokBatchResponse.h"

#include "Support/JsonMemberReader.h"

namespace murvane {

Result<GrokBatchResponse, QString> GrokBatchResponse::decode(const QByteArray &json)
{
    const Result<QJsonObject, QString> object = JsonMemberReader::parseObject(json);
    if (!object)
        return Failure{object.error()};

    JsonMemberReader reader(object.value());
    GrokBatchResponse response;
    response.text = reader.requiredString(QStringLiteral("text"));
    response.language = reader.optionalString(QStringLiteral("language"));
    response.duration = reader.optionalDouble(QStringLiteral("duration"));
    // Each entry of the list goes through GrokWord::read.
    response.words = reader.optionalList<GrokWord>(QStringLiteral("words"), &GrokWord::read);
    if (!reader.ok())
        return Failure{reader.error()};
    return response;
}

} // namespace murvane
