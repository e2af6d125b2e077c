// The update feed's answer.
#include "FuzzTarget.h"

#include "Update/UpdateFeed.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Called before decoding so any log or file lands in the temporary home.
    murvane::fuzz::privateHome();
    (void)murvane::UpdateFeed::decode(murvane::fuzz::bytes(data, size));
    return 0;
}
