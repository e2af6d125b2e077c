#pragma once
// The language of one take as the transcription clients see it.

#include <QString>

namespace murvane {

struct STTLanguageSettings {
    QString language; // a catalog code, or "auto" to let the provider detect it
    bool translate = false; // write English whatever language is spoken

    bool operator==(const STTLanguageSettings &) const = default;
};

} // namespace murvane
