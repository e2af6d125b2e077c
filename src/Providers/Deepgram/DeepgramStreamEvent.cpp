/*
 * Decodes one live-socket message. "type" is required; is_final, speech_final and the channel's
 * alternatives are optional. A nested reader's error is passed up so that a single reason is
 * reported.
 */
#include "Providers/Deepgram/DeepgramStreamEvent.h"

#include "Support/JsonMemberReader.h"

namespace murvane {

Result<DeepgramStreamEvent, QString> DeepgramStreamEvent::decode(const QByteArray &json)
{
    const Result<QJsonObject, QString> object = JsonMemberReader::parseObject(json);
    if (!object)
        return Failure{object.error()};

    JsonMemberReader reader(object.value());
    DeepgramStreamEvent event;
    // A missing or non-string "type" puts the reader into its failed state, so the whole message
    // fails at the check further down.
    event.type = reader.requiredString(QStringLiteral("type"));
    event.isFinal = reader.optionalBool(QStringLiteral("is_final"));
    event.speechFinal = reader.optionalBool(QStringLiteral("speech_final"));
    if (const auto channel = reader.optionalObject(QStringLiteral("channel"))) {
        JsonMemberReader channelReader(*channel);
        const auto readAlternative = [](JsonMemberReader &alternative) {
            return Alternative{alternative.optionalString(QStringLiteral("transcript")),
                               alternative.optionalDouble(QStringLiteral("confidence"))};
        };
        event.channel = Channel{channelReader.optionalList<Alternative>(QStringLiteral("alternatives"), readAlternative)};
        // Passes the channel reader's error up, so a wrong-typed "alternatives" fails the whole
        // message instead of being dropped.
        if (!channelReader.ok())
            reader.fail(channelReader.error());
    }
    if (!reader.ok())
        return Failure{reader.error()};
    return event;
}

std::optional<QString> DeepgramStreamEvent::bestTranscript() const
{
    if (!channel || !channel->alternatives || channel->alternatives->isEmpty())
        return std::nullopt;
    const std::optional<QString> &transcript = channel->alternatives->first().transcript;
    // An empty string counts as no transcript, which lets the caller treat an empty final
    // differently from a real one.
    if (!transcript || transcript->isEmpty())
        return std::nullopt;
    return transcript;
}

} // namespace murvane
