#pragma once
// Whether a final text is worth pasting at all.

#include <QString>

namespace murvane::ResultRouter {

enum class Outcome { paste, noSpeech };

// noSpeech when only white space and line breaks are left.
Outcome outcome(const QString &finalText);

} // namespace murvane::ResultRouter
