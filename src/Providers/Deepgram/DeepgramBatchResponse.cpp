/*
 * Reads Deepgram's batch reply with nested JsonMemberReader instances for results, channels and
 * alternatives. Any inner reader's error is passed to the outer one, so decode reports a single
 * reason. bestTranscript then walks only the first channel and its first alternative.
 */
#include "Providers/Deepgram/DeepgramBatchResponse.h"

#include "Support/JsonMemberReader.h"

namespace murvane {

Result<DeepgramBatchResponse, QString> DeepgramBatchResponse::decode(const QByteArray &json)
{
    const Result<QJsonObject, QString> object = JsonMemberReader::parseObject(json);
    if (!object)
        return Failure{object.error()};

    JsonMemberReader reader(object.value());
    DeepgramBatchResponse response;
    if (const auto results = reader.optionalObject(QStringLiteral("results"))) {
        JsonMemberReader resultsReader(*results);
        const auto readAlternative = [](JsonMemberReader &alternative) {
            return Alternative{alternative.optionalString(QStringLiteral("transcript"))};
        };
        const auto readChannel = [&readAlternative](JsonMemberReader &channel) {
            return Channel{channel.optionalList<Alternative>(QStringLiteral("alternatives"), readAlternative)};
        };
        response.results = Results{resultsReader.optionalList<Channel>(QStringLiteral("channels"), readChannel)};
        // Without this hand-over, a wrong-typed "channels" or "alternatives" would be lost and the
        // reply would decode as if they were absent.
        if (!resultsReader.ok())
            reader.fail(resultsReader.error());
    }
    if (!reader.ok())
        return Failure{reader.error()};
    return response;
}

QString DeepgramBatchResponse::bestTranscript() const
{
    // An absent "results", absent or null "channels", or an empty channel list all give "", the
    // same as an empty transcript.
    if (!results || !results->channels || results->channels->isEmpty())
        return {};
    const Channel &channel = results->channels->first();
    if (!channel.alternatives || channel.alternatives->isEmpty())
        return {};
    return channel.alternatives->first().transcript.value_or(QString());
}

} // namespace murvane
