// A rule file as the editor loads it, and its rules applied to a text.
#include "FuzzTarget.h"

#include "Corrections/CorrectionsEditor.h"
#include "Corrections/CorrectionsStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace murvane;
    CorrectionsEditor editor(fuzz::storeFile(QStringLiteral("corrections.json"), data, size));
    (void)editor.entries();
    if (auto store = CorrectionsStore::fromJsonData(fuzz::bytes(data, size)))
        (void)store.value()->apply(QStringLiteral("teh cat, e.g. c++ and .net :) naïve café"));
    return 0;
}
