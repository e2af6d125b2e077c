#include "Learning/PasteEditDiffer.h"

#include "Learning/WordCharacters.h"
#include "Support/UnicodeText.h"

#include <QHash>
#include <QStringView>

#include <unicode/uchar.h>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace murvane::PasteEditDiffer {

namespace {

using Words = QList<QStringView>;
using Anchor = std::pair<qsizetype, qsizetype>;

// The white-space separated words of `text`, as views into it; none when there are more than
// `maxWords`, found without walking the rest (a field may hold a whole document).
std::optional<Words> tokenize(const QString &text, qsizetype maxWords)
{
    Words words;
    qsizetype start = -1;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        char32_t codePoint = text.at(i).unicode();
        qsizetype units = 1;
        if (QChar::isHighSurrogate(codePoint) && i + 1 < size && text.at(i + 1).isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(char16_t(codePoint), text.at(i + 1).unicode());
            units = 2;
        }
        if (UnicodeText::isWhiteSpace(codePoint)) {
            if (start >= 0) {
                if (words.size() == maxWords)
                    return std::nullopt;
                words.append(QStringView(text).mid(start, i - start));
                start = -1;
            }
        } else if (start < 0) {
            start = i;
        }
        i += units - 1;
    }
    if (start >= 0) {
        if (words.size() == maxWords)
            return std::nullopt;
        words.append(QStringView(text).mid(start));
    }
    return words;
}

bool isPunctuation(char32_t codePoint)
{
    return (U_GET_GC_MASK(UChar32(codePoint)) & U_GC_P_MASK) != 0;
}

// Canonically equivalent spellings (a precomposed "é" and "e" with a combining accent) are the
// same text to the user, whichever form the field keeps.
QString canonical(const QString &text)
{
    return text.normalized(QString::NormalizationForm_C);
}

// The form two words are compared in: lower case, without punctuation at either end.
QString comparisonKey(QStringView word)
{
    const QString lower = UnicodeText::lowercased(word.toString());
    return canonical(WordCharacters::trimmedCodePoints(lower, isPunctuation).toString());
}

// Each word as a small number, equal numbers for matching words, so the table compares integers.
std::vector<int> keyIds(const Words &words, QHash<QString, int> &ids)
{
    std::vector<int> result;
    result.reserve(size_t(words.size()));
    for (const QStringView word : words) {
        QString key = comparisonKey(word);
        auto found = ids.constFind(key);
        if (found == ids.cend())
            found = ids.insert(std::move(key), int(ids.size()));
        result.push_back(*found);
    }
    return result;
}

// One longest common subsequence of the two word lists, as (index in a, index in b) pairs in
// increasing order. Ties in the walk advance through `a` first.
QList<Anchor> lcs(const Words &a, const Words &b)
{
    const qsizetype n = a.size();
    const qsizetype m = b.size();
    if (n == 0 || m == 0)
        return {};
    QHash<QString, int> ids;
    const std::vector<int> ka = keyIds(a, ids);
    const std::vector<int> kb = keyIds(b, ids);

    // L[i][j]: the length of a longest common subsequence of a[i...] and b[j...]; at most
    // maxPastedWords, so 16 bits hold it.
    static_assert(maxPastedWords <= UINT16_MAX);
    const size_t stride = size_t(m) + 1;
    std::vector<std::uint16_t> table((size_t(n) + 1) * stride, 0);
    const auto cell = [&](qsizetype i, qsizetype j) -> std::uint16_t & { return table[size_t(i) * stride + size_t(j)]; };
    for (qsizetype i = n - 1; i >= 0; --i) {
        for (qsizetype j = m - 1; j >= 0; --j)
            cell(i, j) = ka[size_t(i)] == kb[size_t(j)] ? std::uint16_t(cell(i + 1, j + 1) + 1)
                                                        : std::max(cell(i + 1, j), cell(i, j + 1));
    }

    QList<Anchor> anchors;
    anchors.reserve(cell(0, 0));
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < n && j < m) {
        if (ka[size_t(i)] == kb[size_t(j)]) {
            anchors.append({i, j});
            ++i;
            ++j;
        } else if (cell(i + 1, j) >= cell(i, j + 1)) {
            ++i;
        } else {
            ++j;
        }
    }
    return anchors;
}

QString joined(const Words &words, qsizetype from, qsizetype to)
{
    QString text;
    for (qsizetype k = from; k < to; ++k) {
        if (k > from)
            text += QLatin1Char(' ');
        text += words[k];
    }
    return text;
}

// A gap of pasted words a[aFrom..<aTo] that gave way to b[bFrom..<bTo]: a correction when both
// sides hold 1 to 3 words and they differ by more than letter case.
void appendSubstitution(const Words &a, qsizetype aFrom, qsizetype aTo, const Words &b, qsizetype bFrom,
                        qsizetype bTo, QList<ObservedCorrection> &into)
{
    const qsizetype removed = aTo - aFrom;
    const qsizetype added = bTo - bFrom;
    if (removed < 1 || removed > 3 || added < 1 || added > 3)
        return;
    ObservedCorrection correction {joined(a, aFrom, aTo), joined(b, bFrom, bTo)};
    if (canonical(UnicodeText::lowercased(correction.original)) != canonical(UnicodeText::lowercased(correction.corrected)))
        into.append(std::move(correction));
}

} // namespace

QList<ObservedCorrection> corrections(const QString &pasted, const QString &observed)
{
    if (pasted.size() > maxPastedCharacters || observed.size() > maxObservedCharacters)
        return {};
    const std::optional<Words> a = tokenize(pasted, maxPastedWords);
    const std::optional<Words> b = tokenize(observed, maxObservedWords);
    if (!a || !b || a->isEmpty() || b->isEmpty())
        return {};
    if (canonical(observed).contains(canonical(UnicodeText::trimmed(pasted))))
        return {}; // untouched, whatever was typed around it

    const QList<Anchor> anchors = lcs(*a, *b);
    if (anchors.size() * 2 < a->size())
        return {}; // the field no longer resembles the paste

    QList<ObservedCorrection> found;
    qsizetype prevA = 0;
    qsizetype prevB = 0;
    for (const auto &[i, j] : anchors) {
        appendSubstitution(*a, prevA, i, *b, prevB, j, found);
        if (found.size() == maxCorrections)
            return found;
        prevA = i + 1;
        prevB = j + 1;
    }
    appendSubstitution(*a, prevA, a->size(), *b, prevB, b->size(), found);
    return found;
}

} // namespace murvane::PasteEditDiffer
