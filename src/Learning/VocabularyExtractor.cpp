#include "Learning/VocabularyExtractor.h"

#include "Learning/CommonWords.h"
#include "Learning/WordCharacters.h"
#include "Support/TextWords.h"
#include "Support/UnicodeText.h"

#include <QHash>

#include <algorithm>

namespace murvane::VocabularyExtractor {

namespace {

struct Candidate {
    QString spelling; // as first met: the newest, since the history is newest first
    int count = 0;
    bool domain = false;
};

bool isKept(char32_t codePoint)
{
    return codePoint == U'-' || UnicodeText::isLetter(codePoint) || UnicodeText::isNumber(codePoint);
}

// Strips, code point by code point, everything but letters, marks, numbers and "-" from both ends.
QString cleaned(const QString &token)
{
    qsizetype begin = 0;
    qsizetype end = token.size();
    while (begin < end) {
        const char32_t codePoint = WordCharacters::firstCodePoint(QStringView(token).mid(begin));
        if (isKept(codePoint))
            break;
        begin += QChar::requiresSurrogates(codePoint) ? 2 : 1;
    }
    while (end > begin) {
        qsizetype start = end - 1;
        if (token.at(start).isLowSurrogate() && start > begin && token.at(start - 1).isHighSurrogate())
            --start;
        if (isKept(WordCharacters::firstCodePoint(QStringView(token).mid(start, end - start))))
            break;
        end = start;
    }
    return token.mid(begin, end - begin);
}

QStringView characterAt(const QString &word, const UnicodeText::GraphemeBoundaries &starts, qsizetype index)
{
    return QStringView(word).mid(starts[index], starts[index + 1] - starts[index]);
}

bool startsWithCapital(const QString &token)
{
    return !token.isEmpty() && WordCharacters::isUppercase(characterAt(token, UnicodeText::graphemeBoundaries(token), 0));
}

} // namespace

bool isIntrinsicallyDomain(const QString &token)
{
    const UnicodeText::GraphemeBoundaries starts = UnicodeText::graphemeBoundaries(token);
    const qsizetype characters = starts.size() - 1;
    bool letter = false;
    bool capitalAfterFirst = false;
    bool number = false;
    for (qsizetype i = 0; i < characters; ++i) {
        const QStringView character = characterAt(token, starts, i);
        const char32_t first = WordCharacters::firstCodePoint(character);
        letter = letter || WordCharacters::isAlphabetic(first);
        number = number || WordCharacters::isNumeric(first);
        capitalAfterFirst = capitalAfterFirst || (i > 0 && WordCharacters::isUppercase(character));
    }
    return letter && (capitalAfterFirst || number);
}

QStringList extract(const QList<HistoryEntry> &history, const QSet<QString> &existing, int minOccurrences, int limit)
{
    if (limit <= 0)
        return {};
    QSet<QString> known;
    known.reserve(existing.size());
    for (const QString &term : existing)
        known.insert(UnicodeText::lowercased(term));
    const QSet<QString> &common = CommonWords::set();

    QHash<QString, qsizetype> indexOf; // lower-case key → position in `candidates`
    QList<Candidate> candidates;       // in order of first appearance
    for (const HistoryEntry &entry : history) {
        const QStringList tokens = TextWords::words(entry.text);
        for (qsizetype position = 0; position < tokens.size(); ++position) {
            const QString token = cleaned(tokens[position]);
            if (UnicodeText::graphemeCount(token) < 3)
                continue;
            QString key = UnicodeText::lowercased(token);
            if (common.contains(key) || known.contains(key))
                continue;
            auto found = indexOf.constFind(key);
            if (found == indexOf.cend()) {
                found = indexOf.insert(std::move(key), candidates.size());
                candidates.append(Candidate {token, 0, false});
            }
            Candidate &candidate = candidates[*found];
            ++candidate.count;
            // A capital at the very start of a dictation is no evidence; anywhere else it is,
            // also after a full stop.
            if (!candidate.domain)
                candidate.domain = isIntrinsicallyDomain(token) || (position > 0 && startsWithCapital(token));
        }
    }

    QList<const Candidate *> kept;
    for (const Candidate &candidate : std::as_const(candidates)) {
        if (candidate.domain && candidate.count >= minOccurrences)
            kept.append(&candidate);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const Candidate *a, const Candidate *b) { return a->count > b->count; });
    QStringList terms;
    for (qsizetype i = 0; i < std::min(kept.size(), qsizetype(limit)); ++i)
        terms.append(kept[i]->spelling);
    return terms;
}

} // namespace murvane::VocabularyExtractor
