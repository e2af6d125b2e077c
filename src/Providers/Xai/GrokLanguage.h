#pragma once
// The language code xAI's speech-to-text is given for a take's language.

#include <QString>

#include <optional>

namespace murvane::GrokLanguage {

// None for blank or "auto" (xAI then transcribes without one); Filipino, "tl" in our catalog, is
// "fil" for xAI; any other code trimmed, as it is.
std::optional<QString> wireCode(const QString &language);

} // namespace murvane::GrokLanguage
