#include "Learning/WordCharacters.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>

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
    return icu::UnicodeString(false, reinterpret_cast<const char16_t *>(text.utf16()), int32_t(text.size()));
}

icu::BreakIterator *characterIterator()
{
    // Break iterators are not thread-safe: each thread clones the shared prototype once.
    static const std::unique_ptr<icu::BreakIterator> prototype = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    thread_local const std::unique_ptr<icu::BreakIterator> iterator(prototype ? prototype->clone() : nullptr);
    return iterator.get();
}

} // namespace

Boundaries boundaries(const QString &word)
{
    Boundaries result;
    // CR LF is the only ASCII pair that forms one character, and it is white space: no word holds it.
    icu::BreakIterator *iterator = isAscii(word) ? nullptr : characterIterator();
    if (!iterator) {
        for (qsizetype i = 0; i <= word.size(); ++i) {
            if (i == 0 || i == word.size() || !word.at(i).isLowSurrogate() || !word.at(i - 1).isHighSurrogate())
                result.append(i);
        }
        return result;
    }
    const icu::UnicodeString input = alias(word);
    iterator->setText(input);
    for (int32_t at = iterator->first(); at != icu::BreakIterator::DONE; at = iterator->next())
        result.append(at);
    if (result.isEmpty())
        result.append(0);
    return result;
}

qsizetype count(const QString &word)
{
    return isAscii(word) ? word.size() : boundaries(word).size() - 1;
}

char32_t firstCodePoint(QStringView character)
{
    if (character.isEmpty())
        return 0;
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
    const icu::UnicodeString original = alias(character);
    icu::UnicodeString upper(original);
    icu::UnicodeString lower(original);
    upper.toUpper(icu::Locale::getRoot());
    lower.toLower(icu::Locale::getRoot());
    return upper == original && lower != original;
}

bool hasAlphabetic(const QString &word)
{
    const Boundaries starts = boundaries(word);
    for (qsizetype i = 0; i + 1 < starts.size(); ++i) {
        if (isAlphabetic(firstCodePoint(QStringView(word).mid(starts[i], starts[i + 1] - starts[i]))))
            return true;
    }
    return false;
}

} // namespace murvane::WordCharacters
