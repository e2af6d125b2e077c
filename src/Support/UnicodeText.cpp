#include "Support/UnicodeText.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>

namespace murvane::UnicodeText {

namespace {

bool isAscii(const QString &text)
{
    for (const QChar unit : text) {
        if (unit.unicode() >= 0x80)
            return false;
    }
    return true;
}

icu::UnicodeString alias(const QString &text)
{
    return icu::UnicodeString(false, reinterpret_cast<const char16_t *>(text.utf16()), int32_t(text.size()));
}

QString fromIcu(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

} // namespace

QString withControlsShown(const QString &text)
{
    QString shown;
    shown.reserve(text.size());
    forEachCodePoint(text, [&shown](char32_t point) {
        const int8_t type = u_charType(UChar32(point));
        const bool acts = type == U_CONTROL_CHAR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR
            || type == U_SURROGATE || u_hasBinaryProperty(UChar32(point), UCHAR_BIDI_CONTROL);
        if (!acts) {
            shown += QString::fromUcs4(&point, 1);
            return;
        }
        const bool small = point < 0x100;
        shown += small ? QLatin1String("\\x") : QLatin1String("\\u");
        shown += QString::number(uint(point), 16).toUpper().rightJustified(small ? 2 : 4, QLatin1Char('0'));
    });
    return shown;
}

QString lowercased(const QString &text)
{
    if (isAscii(text))
        return text.toLower(); // the same mapping, without the round trip through ICU
    icu::UnicodeString copy(reinterpret_cast<const char16_t *>(text.utf16()), int32_t(text.size()));
    copy.toLower(icu::Locale::getRoot());
    return fromIcu(copy);
}

bool isWhiteSpace(char32_t codePoint)
{
    if (codePoint < 0x80) // tab to carriage return, and space: the only ASCII White_Space
        return codePoint == U' ' || (codePoint >= U'\t' && codePoint <= U'\r');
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

namespace {

// Whether every code point is a character of its own: its grapheme cluster break class is Other,
// Control, CR or LF (no combining marks, joiners, Hangul jamo, regional indicators or prepended
// signs), so the only rules that apply are "break around controls" and "CR LF stays together".
// Everything below U+0300 is such, which covers ASCII and Latin-1 at a glance.
bool splitsAtCodePoints(const QString &text)
{
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        char32_t unit = text.at(i).unicode();
        if (unit < 0x300)
            continue;
        if (QChar::isHighSurrogate(unit) && i + 1 < size && text.at(i + 1).isLowSurrogate())
            unit = QChar::surrogateToUcs4(char16_t(unit), text.at(++i).unicode());
        switch (u_getIntPropertyValue(UChar32(unit), UCHAR_GRAPHEME_CLUSTER_BREAK)) {
        case U_GCB_OTHER:
        case U_GCB_CONTROL:
        case U_GCB_CR:
        case U_GCB_LF:
            break;
        default:
            return false;
        }
    }
    return true;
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

namespace {

// Calls `boundary` with where each user-perceived character starts, then with the end of the text.
template <typename Boundary>
void forEachGraphemeBoundary(const QString &text, Boundary &&boundary)
{
    // Where code points are characters, CR LF is the only pair that forms one.
    icu::BreakIterator *iterator = splitsAtCodePoints(text) ? nullptr : characterIterator();
    if (!iterator) {
        for (qsizetype i = 0; i <= text.size(); ++i) {
            const bool insidePair = i > 0 && i < text.size()
                && ((text.at(i).isLowSurrogate() && text.at(i - 1).isHighSurrogate())
                    || (text.at(i) == QLatin1Char('\n') && text.at(i - 1) == QLatin1Char('\r')));
            if (!insidePair)
                boundary(i);
        }
        return;
    }
    const icu::UnicodeString input = alias(text);
    iterator->setText(input);
    bool any = false;
    for (int32_t at = iterator->first(); at != icu::BreakIterator::DONE; at = iterator->next()) {
        boundary(qsizetype(at));
        any = true;
    }
    if (!any)
        boundary(0);
}

} // namespace

GraphemeBoundaries graphemeBoundaries(const QString &text)
{
    GraphemeBoundaries result;
    forEachGraphemeBoundary(text, [&result](qsizetype at) { result.append(at); });
    return result;
}

qsizetype graphemeCount(const QString &text)
{
    // Counted, not listed: a long text's list would be a large allocation for one number.
    qsizetype boundaries = 0;
    forEachGraphemeBoundary(text, [&boundaries](qsizetype) { ++boundaries; });
    return boundaries - 1;
}

QString graphemePrefix(const QString &text, qsizetype count)
{
    const GraphemeBoundaries boundaries = graphemeBoundaries(text);
    return count >= 0 && count < boundaries.size() - 1 ? text.left(boundaries[count]) : text;
}

} // namespace murvane::UnicodeText
