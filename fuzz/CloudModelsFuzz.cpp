// The cloud service's transcript, clean-up and error replies.
#include "FuzzTarget.h"

#include "Providers/Cloud/QORCloudInstantWire.h"
#include "Providers/Cloud/QORCloudModels.h"

// The same body is decoded under each listed HTTP status below, with its first 32 bytes as the
// third argument, so branches that differ by status all see the fuzzed input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace murvane;
    fuzz::privateHome();
    const QByteArray body = fuzz::bytes(data, size);
    (void)QORCloudModels::decodeTranscript(body);
    (void)QORCloudInstantWire::decodeClean(body);
    for (const int status : {400, 401, 402, 429, 500})
        (void)QORCloudModels::decodeError(status, body, QString::fromUtf8(body.left(32)));
    return 0;
}
