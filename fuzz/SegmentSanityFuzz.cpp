// Any transcript through the sanity checks.
#include "FuzzTarget.h"

#include "Transcription/SegmentSanity.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace murvane;
    fuzz::privateHome();
    // Invalid UTF-8 becomes replacement characters, so every check gets a valid string;
    // takeVerdict is called with fixed numbers, so only its text varies.
    const QString text = QString::fromUtf8(fuzz::bytes(data, size));
    (void)SegmentSanity::normalize(text);
    (void)SegmentSanity::collapseRepetitionLoops(text);
    (void)SegmentSanity::isRepetitionLoop(text);
    (void)SegmentSanity::takeVerdict(0.01f, text, 1.5);
    return 0;
}
