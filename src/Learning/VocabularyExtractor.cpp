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
    const QStringView kept = WordCharacters::trimmedCodePoints(token, [](char32_t codePoint) { return !isKept(codePoint); });
    return kept.size() == token.size() ? token : kept.toString(); // most tokens are words already
}

QStringView characterAt(const QString &word, const UnicodeText::GraphemeBoundaries &starts, qsizetype index)
{
    return QStringView(word).mid(starts[index], starts[index + 1] - starts[index]);
}

// isIntrinsicallyDomain over the token's characters, split once by the caller.
bool isDomainSpelling(const QString &token, const UnicodeText::GraphemeBoundaries &starts)
{
    bool letter = false;
    bool capitalAfterFirst = false;
    bool number = false;
    for (qsizetype i = 0; i + 1 < starts.size(); ++i) {
        const QStringView character = characterAt(token, starts, i);
        const char32_t first = WordCharacters::firstCodePoint(character);
        letter = letter || WordCharacters::isAlphabetic(first);
        number = number || WordCharacters::isNumeric(first);
        capitalAfterFirst = capitalAfterFirst || (i > 0 && WordCharacters::isUppercase(character));
        if (letter && (capitalAfterFirst || number))
            return true;
    }
    return false;
}

} // namespace

bool isIntrinsicallyDomain(const QString &token)
{
    return isDomainSpelling(token, UnicodeText::graphemeBoundaries(token));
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

    // Dictations repeat their words: what a token's spelling says is worked out once per spelling.
    struct Spelling {
        qsizetype candidate = -1; // in `candidates`; -1 when the token is not counted
        bool domain = false;      // by its spelling alone
        bool capitalised = false; // its first character is upper case
    };
    QHash<QString, Spelling> spellings; // token as split from the text → what it says
    QHash<QString, qsizetype> indexOf;  // lower-case key → position in `candidates`
    QList<Candidate> candidates;        // in order of first appearance
    const auto spellingOf = [&](const QString &rawToken) {
        Spelling spelling;
        const QString token = cleaned(rawToken);
        const UnicodeText::GraphemeBoundaries starts = UnicodeText::graphemeBoundaries(token);
        if (starts.size() - 1 < 3) // characters
            return spelling;
        QString key = UnicodeText::lowercased(token);
        if (common.contains(key) || known.contains(key))
            return spelling;
        auto found = indexOf.constFind(key);
        if (found == indexOf.cend()) {
            found = indexOf.insert(std::move(key), candidates.size());
            candidates.append(Candidate {token, 0, false});
        }
        spelling.candidate = *found;
        spelling.domain = isDomainSpelling(token, starts);
        spelling.capitalised = WordCharacters::isUppercase(characterAt(token, starts, 0));
        return spelling;
    };

    for (const HistoryEntry &entry : history) {
        const QStringList tokens = TextWords::words(entry.text);
        for (qsizetype position = 0; position < tokens.size(); ++position) {
            auto seen = spellings.constFind(tokens[position]);
            if (seen == spellings.cend())
                seen = spellings.insert(tokens[position], spellingOf(tokens[position]));
            if (seen->candidate < 0)
                continue;
            Candidate &candidate = candidates[seen->candidate];
            ++candidate.count;
            // A capital at the very start of a dictation is no evidence; anywhere else it is,
            // also after a full stop.
            candidate.domain = candidate.domain || seen->domain || (position > 0 && seen->capitalised);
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
