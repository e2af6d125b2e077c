#pragma once
// The dictionary's search: a query matches a text that contains it ignoring letter case and
// accents ("cafe" finds "Café"). Texts are folded once, so a keystroke only compares.

#include <QString>

namespace murvane::DictionarySearch {

// Leading and trailing spaces and tabs removed; line breaks stay.
QString trimSpaces(const QString &text);
// Case-folded with accents and other combining marks dropped.
QString folded(const QString &text);
// `foldedQuery` empty: everything matches.
bool matches(const QString &foldedText, const QString &foldedQuery);

} // namespace murvane::DictionarySearch
