#include "MainWindow/DictionarySearch.h"

#include <unicode/unistr.h>

namespace murvane::DictionarySearch {

namespace {

bool isSpaceOrTab(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

bool isPlainAscii(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

} // namespace

QString trimSpaces(const QString &text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && isSpaceOrTab(text.at(first)))
        ++first;
    while (last > first && isSpaceOrTab(text.at(last - 1)))
        --last;
    return text.mid(first, last - first);
}

QString folded(const QString &text)
{
    if (isPlainAscii(text))
        return text.toLower();
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString stripped;
    stripped.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        const QChar::Category category = c.category();
        if (category != QChar::Mark_NonSpacing && category != QChar::Mark_Enclosing)
            stripped.append(c);
    }
    // Full case folding, so "STRASSE" finds "Straße".
    icu::UnicodeString icu(reinterpret_cast<const char16_t *>(stripped.utf16()), int32_t(stripped.size()));
    icu.foldCase();
    return QString(reinterpret_cast<const QChar *>(icu.getBuffer()), icu.length());
}

bool matches(const QString &foldedText, const QString &foldedQuery)
{
    return foldedQuery.isEmpty() || foldedText.contains(foldedQuery);
}

} // namespace murvane::DictionarySearch
