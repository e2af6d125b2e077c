// An xAI batch reply and a realtime event.
#include "FuzzTarget.h"

#include "Providers/Xai/GrokBatchResponse.h"
#include "Providers/Xai/GrokRealtimeEvent.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace murvane;
    fuzz::privateHome();
    const QByteArray json = fuzz::bytes(data, size);
    (void)GrokBatchResponse::decode(json);
    (void)GrokRealtimeEvent::decode(json);
    return 0;
}
