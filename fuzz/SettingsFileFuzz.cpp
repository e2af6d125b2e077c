// The settings file as the store loads it, and a write after.
#include "FuzzTarget.h"

#include "Settings/SettingsStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    murvane::JsonSettingsStore store(murvane::fuzz::storeFile(QStringLiteral("settings.json"), data, size));
    const QJsonObject root = store.snapshot();
    for (auto it = root.begin(); it != root.end(); ++it)
        (void)store.value(it.key());
    store.setValue(QStringLiteral("fuzzed"), true);
    return 0;
}
