#pragma once
// Full Unicode case folding, the form ICU's case-insensitive matching compares. A pattern that
// matches a literal case-insensitively can only match where the folded text contains the folded
// literal, so a plain substring search rules most patterns out before the regex engine runs.

#include <QString>

namespace murvane::CaseFolding {

QString folded(const QString &text);

} // namespace murvane::CaseFolding
