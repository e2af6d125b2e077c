#include "Support/TextWords.h"

#include "Support/UnicodeText.h"

#include <array>

namespace murvane::TextWords {

namespace {

char32_t codePointAt(const QString &text, qsizetype index)
{
    const QChar unit = text.at(index);
    if (unit.isHighSurrogate() && index + 1 < text.size() && text.at(index + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(unit, text.at(index + 1));
    return unit.unicode();
}

// Calls visit(start, length) for each word. Characters are grapheme clusters, so a combining mark
// after a space belongs to that space and CR LF is one character.
template <typename Visit>
void forEachWord(const QString &text, Visit &&visit)
{
    const UnicodeText::GraphemeBoundaries starts = UnicodeText::graphemeBoundaries(text);
    qsizetype wordStart = -1;
    for (qsizetype i = 0; i + 1 < starts.size(); ++i) {
        if (UnicodeText::isWhiteSpace(codePointAt(text, starts[i]))) {
            if (wordStart >= 0)
                visit(wordStart, starts[i] - wordStart);
            wordStart = -1;
        } else if (wordStart < 0) {
            wordStart = starts[i];
        }
    }
    if (wordStart >= 0)
        visit(wordStart, text.size() - wordStart);
}

} // namespace

qsizetype wordCount(const QString &text)
{
    // Below U+0300 every code point is a character of its own, so a text made only of those is
    // counted in one pass without finding its character boundaries.
    static const std::array<bool, 0x300> blanks = [] {
        std::array<bool, 0x300> made{};
        for (char16_t code = 0; code < made.size(); ++code)
            made[code] = UnicodeText::isWhiteSpace(code);
        return made;
    }();
    qsizetype count = 0;
    bool inWord = false;
    bool simple = true;
    for (const QChar unit : text) {
        const char16_t code = unit.unicode();
        if (code >= blanks.size()) {
            simple = false;
            break;
        }
        const bool blank = blanks[code];
        count += !blank && !inWord;
        inWord = !blank;
    }
    if (simple)
        return count;
    count = 0;
    forEachWord(text, [&count](qsizetype, qsizetype) { ++count; });
    return count;
}

QStringList words(const QString &text)
{
    QStringList result;
    forEachWord(text, [&](qsizetype start, qsizetype length) { result.append(text.mid(start, length)); });
    return result;
}

} // namespace murvane::TextWords
