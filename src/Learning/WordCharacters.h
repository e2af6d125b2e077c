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

// `text` without the code points at either end for which `strip` holds (a pair of surrogates is
// one code point).
template<typename Strip>
QStringView trimmedCodePoints(QStringView text, Strip &&strip)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end) {
        const bool pair = text[begin].isHighSurrogate() && begin + 1 < end && text[begin + 1].isLowSurrogate();
        if (!strip(pair ? QChar::surrogateToUcs4(text[begin], text[begin + 1]) : char32_t(text[begin].unicode())))
            break;
        begin += pair ? 2 : 1;
    }
    while (end > begin) {
        const bool pair = text[end - 1].isLowSurrogate() && end - 2 >= begin && text[end - 2].isHighSurrogate();
        if (!strip(pair ? QChar::surrogateToUcs4(text[end - 2], text[end - 1]) : char32_t(text[end - 1].unicode())))
            break;
        end -= pair ? 2 : 1;
    }
    return text.mid(begin, end - begin);
}

} // namespace murvane::WordCharacters
