// The history file as the store loads it, and a change after.
#include "FuzzTarget.h"

#include "History/HistoryStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    murvane::HistoryStore store(murvane::fuzz::storeFile(QStringLiteral("history.json"), data, size), 5);
    store.append(QStringLiteral("fuzzed"), 1.0, std::nullopt);
    return 0;
}
