// Any transcript through the spoken-form rewrites.
#include "FuzzTarget.h"

#include "Corrections/SpokenFormNormalizer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Redirects HOME and the XDG folders into a temporary folder first, so anything the normalizer
    // logs lands there.
    murvane::fuzz::privateHome();
    (void)murvane::SpokenFormNormalizer::normalize(QString::fromUtf8(murvane::fuzz::bytes(data, size)));
    return 0;
}
