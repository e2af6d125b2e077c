/*
 * Classifies characters, each a grapheme cluster given as a view, with ICU properties. Most tests
 * look only at the cluster's first code point; the upper-case test also compares the whole cluster
 * with its root-locale case mappings.
 */
#include "Learning/WordCharacters.h"

#include "Support/UnicodeText.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>


namespace murvane::WordCharacters {

namespace {

bool isAscii(QStringView text)
{
    for (const QChar unit : text) {
        if (unit.unicode() >= 0x80)
            return false;
    }
    return true;
}

icu::UnicodeString alias(QStringView text)
{
    // A read-only ICU string over the view's own buffer, without copying; it is valid only while
    // the viewed text lives.
    return icu::UnicodeString(false, reinterpret_cast<const char16_t *>(text.utf16()), int32_t(text.size()));
}

} // namespace

char32_t firstCodePoint(QStringView character)
{
    if (character.isEmpty())
        return 0;
    // A high surrogate without its low half is returned as that single unit.
    if (character.size() > 1 && character[0].isHighSurrogate() && character[1].isLowSurrogate())
        return QChar::surrogateToUcs4(character[0], character[1]);
    return character[0].unicode();
}

bool isAlphabetic(char32_t codePoint)
{
    return u_hasBinaryProperty(UChar32(codePoint), UCHAR_ALPHABETIC);
}

bool isNumeric(char32_t codePoint)
{
    return u_getIntPropertyValue(UChar32(codePoint), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool isUppercase(QStringView character)
{
    if (character.isEmpty())
        return false;
    if (u_hasBinaryProperty(UChar32(firstCodePoint(character)), UCHAR_UPPERCASE))
        return true;
    if (isAscii(character))
        return false; // the property above already covers every ASCII capital
    // Not upper case by its first code point: it counts as upper case when upper-casing leaves it
    // unchanged and lower-casing changes it.
    const icu::UnicodeString original = alias(character);
    icu::UnicodeString upper(original);
    icu::UnicodeString lower(original);
    upper.toUpper(icu::Locale::getRoot());
    lower.toLower(icu::Locale::getRoot());
    return upper == original && lower != original;
}

bool hasAlphabetic(const QString &word)
{
    const UnicodeText::GraphemeBoundaries starts = UnicodeText::graphemeBoundaries(word);
    // There is one more boundary than there are characters, so i + 1 stays in range.
    for (qsizetype i = 0; i + 1 < starts.size(); ++i) {
        if (isAlphabetic(firstCodePoint(QStringView(word).mid(starts[i], starts[i + 1] - starts[i]))))
            return true;
    }
    return false;
}

} // namespace murvane::WordCharacters
