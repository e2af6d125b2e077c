#include "Support/UnicodeText.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>

namespace murvane::UnicodeText {

namespace {

icu::UnicodeString alias(const QString &text)
{
    return icu::UnicodeString(false, reinterpret_cast<const char16_t *>(text.utf16()), int32_t(text.size()));
}

QString fromIcu(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

} // namespace

QString lowercased(const QString &text)
{
    icu::UnicodeString copy(reinterpret_cast<const char16_t *>(text.utf16()), int32_t(text.size()));
    copy.toLower(icu::Locale::getRoot());
    return fromIcu(copy);
}

bool isWhiteSpace(char32_t codePoint)
{
    return u_isUWhiteSpace(UChar32(codePoint));
}

bool isLetter(char32_t codePoint)
{
    const uint32_t mask = U_GET_GC_MASK(UChar32(codePoint));
    return (mask & (U_GC_L_MASK | U_GC_M_MASK)) != 0;
}

bool isNumber(char32_t codePoint)
{
    return (U_GET_GC_MASK(UChar32(codePoint)) & U_GC_N_MASK) != 0;
}

QString trimmed(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    auto codePointAt = [&text](qsizetype index, bool backwards, int *units) -> char32_t {
        const QChar unit = text.at(index);
        *units = 1;
        if (!backwards && unit.isHighSurrogate() && index + 1 < text.size() && text.at(index + 1).isLowSurrogate()) {
            *units = 2;
            return QChar::surrogateToUcs4(unit, text.at(index + 1));
        }
        if (backwards && unit.isLowSurrogate() && index > 0 && text.at(index - 1).isHighSurrogate()) {
            *units = 2;
            return QChar::surrogateToUcs4(text.at(index - 1), unit);
        }
        return unit.unicode();
    };
    int units = 1;
    while (begin < end && isWhiteSpace(codePointAt(begin, false, &units)))
        begin += units;
    while (end > begin && isWhiteSpace(codePointAt(end - 1, true, &units)))
        end -= units;
    return text.mid(begin, end - begin);
}

QStringList words(const QString &text)
{
    QStringList result;
    QString current;
    forEachCodePoint(text, [&](char32_t codePoint) {
        if (isWhiteSpace(codePoint)) {
            if (!current.isEmpty()) {
                result.append(current);
                current.clear();
            }
            return;
        }
        if (QChar::requiresSurrogates(codePoint)) {
            current.append(QChar(QChar::highSurrogate(codePoint)));
            current.append(QChar(QChar::lowSurrogate(codePoint)));
        } else {
            current.append(QChar(char16_t(codePoint)));
        }
    });
    if (!current.isEmpty())
        result.append(current);
    return result;
}

qsizetype graphemeCount(const QString &text)
{
    if (text.isEmpty())
        return 0;
    UErrorCode status = U_ZERO_ERROR;
    // Break iterators are not thread-safe; cloning the shared prototype is cheap compared to creating one.
    static const std::unique_ptr<icu::BreakIterator> prototype(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (!prototype)
        return text.size();
    std::unique_ptr<icu::BreakIterator> iterator(prototype->clone());
    if (!iterator)
        return text.size();
    const icu::UnicodeString input = alias(text);
    iterator->setText(input);
    qsizetype count = 0;
    iterator->first();
    while (iterator->next() != icu::BreakIterator::DONE)
        ++count;
    return count;
}

} // namespace murvane::UnicodeText
