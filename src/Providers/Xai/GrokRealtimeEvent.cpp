/*
 * Decodes one socket message into a GrokRealtimeEvent using JsonMemberReader. A parse error is
 * returned as it is. All members are read before one ok() check, so a missing or non-string
 * "type", or an optional member of the wrong JSON type, fails the whole event.
 */
#include "Providers/Xai/GrokRealtimeEvent.h"

#include "Support/JsonMemberReader.h"

namespace murvane {

Result<GrokRealtimeEvent, QString> GrokRealtimeEvent::decode(const QByteArray &json)
{
    const Result<QJsonObject, QString> object = JsonMemberReader::parseObject(json);
    if (!object)
        return Failure{object.error()};

    JsonMemberReader reader(object.value());
    GrokRealtimeEvent event;
    event.type = reader.requiredString(QStringLiteral("type"));
    event.text = reader.optionalString(QStringLiteral("text"));
    event.start = reader.optionalDouble(QStringLiteral("start"));
    event.isFinal = reader.optionalBool(QStringLiteral("is_final"));
    event.speechFinal = reader.optionalBool(QStringLiteral("speech_final"));
    event.duration = reader.optionalDouble(QStringLiteral("duration"));
    event.message = reader.optionalString(QStringLiteral("message"));
    if (!reader.ok())
        return Failure{reader.error()};
    return event;
}

} // namespace murvane
