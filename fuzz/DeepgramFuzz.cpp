// A Deepgram batch reply and a streaming event.
#include "FuzzTarget.h"

#include "Providers/Deepgram/DeepgramBatchResponse.h"
#include "Providers/Deepgram/DeepgramStreamEvent.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace murvane;
    // Runs before decoding so that HOME and every XDG folder point into a temporary folder,
    // keeping anything logged out of the user's files.
    fuzz::privateHome();
    const QByteArray json = fuzz::bytes(data, size);
    (void)DeepgramBatchResponse::decode(json);
    (void)DeepgramStreamEvent::decode(json);
    return 0;
}
