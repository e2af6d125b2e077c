#pragma once
// Unicode text rules over ICU: full lower-casing, the White_Space set, letter and number
// properties, and user-perceived character (grapheme cluster) counts.

#include <QString>
#include <QStringList>
#include <QVarLengthArray>

namespace murvane::UnicodeText {

// Full Unicode lower-casing, locale-independent ("ẞ" → "ß", "İ" → "i̇").
QString lowercased(const QString &text);

// Unicode White_Space (spaces, tabs, line breaks, U+0085, U+2028 …).
bool isWhiteSpace(char32_t codePoint);
// General categories L* and M* (marks keep Devanagari and combining accents inside words).
bool isLetter(char32_t codePoint);
// General categories N*.
bool isNumber(char32_t codePoint);

// Both ends trimmed of white space and line breaks.
QString trimmed(const QString &text);
// Runs of non-white-space characters; no empty pieces.
QStringList words(const QString &text);
// Where each user-perceived character (grapheme cluster) starts, followed by the end of the
// text. Thread-safe; text whose code points are each a character (no combining marks, joiners,
// jamo or flags) takes a fast path.
using GraphemeBoundaries = QVarLengthArray<qsizetype, 32>;
GraphemeBoundaries graphemeBoundaries(const QString &text);
// User-perceived characters.
qsizetype graphemeCount(const QString &text);
// The first `count` user-perceived characters: a cut never splits an accent from its letter or an
// emoji in two.
QString graphemePrefix(const QString &text, qsizetype count);

// Text from outside (an argument echoed on a terminal, a server's message on screen) with every
// character that would act rather than show written out as an escape: controls ("\x1B"), the
// bidirectional formatting characters and line or paragraph separators ("\u202E"), and unpaired
// surrogates. Everything else is kept as it is.
QString withControlsShown(const QString &text);

// Calls `visit` with each code point in order (unpaired surrogates come through as themselves).
template<typename Visit>
void forEachCodePoint(const QString &text, Visit &&visit)
{
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        char32_t unit = text.at(i).unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < size && text.at(i + 1).isLowSurrogate()) {
            unit = QChar::surrogateToUcs4(char16_t(unit), text.at(i + 1).unicode());
            ++i;
        }
        visit(unit);
    }
}

} // namespace murvane::UnicodeText
