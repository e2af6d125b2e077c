/*
 * Folds texts into a form that can be compared, and tests whether one contains another. trimSpaces
 * strips tabs and space separators from both ends. folded maps each UTF-16 unit either by a quick
 * ASCII lowercase or through a per-thread cache of foldedWhole results. matches is a plain
 * substring test on two strings that are already folded, so callers fold each text once and the
 * query once, then call matches for each text.
 */
#include "MainWindow/DictionarySearch.h"

#include <QHash>

#include <unicode/unistr.h>

namespace murvane::DictionarySearch {

namespace {

bool isSpaceOrTab(QChar c)
{
    // '\n' and '\r' are control characters, not Separator_Space, so they survive trimming.
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

// Decomposed (compatibility form), marks dropped, fully case-folded.
QString foldedWhole(const QString &text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString stripped;
    stripped.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        const QChar::Category category = c.category();
        // Spacing combining marks stay; only non-spacing and enclosing marks go. For example,
        // "Café" decomposes to C, a, f, e plus U+0301, and the U+0301 is dropped.
        if (category != QChar::Mark_NonSpacing && category != QChar::Mark_Enclosing)
            stripped.append(c);
    }
    // Full case folding, so "STRASSE" finds "Straße".
    icu::UnicodeString icu(reinterpret_cast<const char16_t *>(stripped.utf16()), int32_t(stripped.size()));
    icu.foldCase();
    // Folding can change the length ("ß" becomes "ss"), so the result is built from ICU's own
    // buffer and length, not the input size.
    return QString(reinterpret_cast<const QChar *>(icu.getBuffer()), icu.length());
}

// Outside the surrogates, decomposing, dropping marks and folding work character by character,
// so each character's result is worked out once.
const QString &foldedCharacter(char16_t c)
{
    // Each thread keeps its own table, so no locking is needed; it gains one entry per distinct
    // unit seen and is never cleared.
    thread_local QHash<char16_t, QString> known;
    auto it = known.constFind(c);
    if (it == known.constEnd())
        it = known.insert(c, foldedWhole(QString(QChar(c))));
    return *it;
}

} // namespace

QString trimSpaces(const QString &text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && isSpaceOrTab(text.at(first)))
        ++first;
    // `last > first` stops the two scans from crossing, so an all-space text gives first == last
    // and an empty result.
    while (last > first && isSpaceOrTab(text.at(last - 1)))
        --last;
    return text.mid(first, last - first);
}

QString folded(const QString &text)
{
    QString result;
    result.reserve(text.size());
    // A surrogate anywhere abandons the partial result and folds the whole text at once, since a
    // pair can't be decomposed one unit at a time.
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        // For ASCII, 'A'..'Z' plus 32 gives 'a'..'z': 'S' (0x53) becomes 's' (0x73). Every other
        // ASCII unit passes through unchanged.
        if (unit < 0x80)
            result.append(QChar(unit >= u'A' && unit <= u'Z' ? unit + 32 : unit));
        else if (QChar::isSurrogate(unit))
            return foldedWhole(text);
        else
            result.append(foldedCharacter(unit));
    }
    return result;
}

bool matches(const QString &foldedText, const QString &foldedQuery)
{
    return foldedQuery.isEmpty() || foldedText.contains(foldedQuery);
}

} // namespace murvane::DictionarySearch
