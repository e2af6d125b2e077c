#pragma once
// Turns forms that speech-to-text writes out word by word into their written form: web and
// e-mail addresses, spelled digit runs, dotted digits, hashtags, underscores, rupee and dollar
// amounts. Deterministic and stateless; every transcript passes it before the user's rules.

#include <QString>

namespace murvane::SpokenFormNormalizer {

// Never fails; callable from any thread.
QString normalize(const QString &text);

} // namespace murvane::SpokenFormNormalizer
