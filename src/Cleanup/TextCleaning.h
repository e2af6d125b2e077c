#pragma once
// A take's clean-up step, so the session can swap engines (chat completions, office server,
// on-device model, cloud, pass-through) without knowing which one runs.

#include "Cleanup/CleanerStyle.h"
#include "Settings/LanguageMode.h"

#include <QString>

namespace murvane {

class TextCleaning {
public:
    virtual ~TextCleaning() = default;

    // Blocking: callers run it off the main thread. Never fails: on any failure the raw text
    // comes back unchanged.
    virtual QString clean(const QString &rawText, LanguageMode mode, CleanerStyle style) = 0;
};

} // namespace murvane
