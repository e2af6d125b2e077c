/*
 * Reads one "words" entry for GrokBatchResponse::decode. It checks no error itself; any failure
 * stays in the reader passed in for the caller to check.
 */
#include "Providers/Xai/GrokWord.h"

#include "Support/JsonMemberReader.h"

namespace murvane {

GrokWord GrokWord::read(JsonMemberReader &reader)
{
    GrokWord word;
    word.text = reader.requiredString(QStringLiteral("text"));
    word.start = reader.optionalDouble(QStringLiteral("start"));
    word.end = reader.optionalDouble(QStringLiteral("end"));
    return word;
}

} // namespace murvane
