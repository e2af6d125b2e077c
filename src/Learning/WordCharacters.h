#pragma once
// Tests on the user-perceived characters (grapheme clusters) of one word, the unit the learning
// rules count and judge: a character has a Unicode property when its first code point has it.
// Thread-safe. Characters are split by UnicodeText::graphemeBoundaries.

#include <QString>
#include <QStringView>

namespace murvane::WordCharacters {

// The first code point of a character.
char32_t firstCodePoint(QStringView character);
// Unicode Alphabetic.
bool isAlphabetic(char32_t codePoint);
// Any Unicode numeric type: digits of any script, fractions, other numeric characters.
bool isNumeric(char32_t codePoint);
// The first code point is Uppercase, or the character is its own upper case and not its own
// lower case (full case mapping, locale-independent).
bool isUppercase(QStringView character);

// Some character of the word is Alphabetic.
bool hasAlphabetic(const QString &word);

} // namespace murvane::WordCharacters
