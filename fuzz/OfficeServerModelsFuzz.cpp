// The office server's transcript and clean-up replies.
#include "FuzzTarget.h"

#include "Providers/OfficeServer/OfficeServerModels.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace murvane;
    fuzz::privateHome();
    // The same bytes go to both decoders, first as a transcript reply and then as a clean-up
    // reply.
    const QByteArray body = fuzz::bytes(data, size);
    (void)OfficeServerModels::decode(body);
    (void)OfficeServerModels::decodeCleaned(body);
    return 0;
}
