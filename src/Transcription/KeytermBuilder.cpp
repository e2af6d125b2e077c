/*
 * Cleans, deduplicates and bounds vocabulary lists for a provider. build() keeps distinct trimmed
 * terms up to a count. fitted() drops terms until the length, count and estimated-token limits
 * hold. combined() merges manual and learned terms through build().
 */
#include "Transcription/KeytermBuilder.h"

#include "Support/UnicodeText.h"

#include <QSet>

#include <algorithm>
#include <numeric>
#include <vector>

namespace murvane::KeytermBuilder {

QStringList build(const QStringList &terms, int limit)
{
    QStringList result;
    QSet<QString> seen;
    for (const QString &term : terms) {
        const QString trimmed = UnicodeText::trimmed(term);
        if (trimmed.isEmpty())
            continue;
        const QString key = UnicodeText::lowercased(trimmed);
        // Terms are compared lowercased, so "API" after "api" is skipped and the first spelling is
        // kept.
        if (seen.contains(key))
            continue;
        seen.insert(key);
        result.append(trimmed);
        // The check comes after appending, so the list stops at exactly limit terms.
        if (result.size() >= limit)
            break;
    }
    return result;
}

qsizetype estimatedTokens(const QString &term)
{
    qsizetype tokens = 0;
    for (const QString &word : term.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        tokens += (word.toUcs4().size() + 3) / 4;
    return tokens;
}

Fitted fitted(const QStringList &terms, const Limits &limits)
{
    struct Candidate {
        QString text;
        qsizetype length = 0;
        qsizetype tokens = 0;
        bool kept = true;
    };
    std::vector<Candidate> candidates;
    Fitted result;
    qsizetype count = 0;
    qsizetype tokens = 0;
    for (const QString &term : terms) {
        const QString trimmed = UnicodeText::trimmed(term);
        if (trimmed.isEmpty())
            continue;
        const qsizetype length = trimmed.toUcs4().size();
        if (limits.maxTermLength > 0 && length > limits.maxTermLength) {
            ++result.dropped;
            continue;
        }
        // Unlike build(), this keeps duplicates. count and tokens cover only the terms that passed
        // the length check.
        candidates.push_back({trimmed, length, estimatedTokens(trimmed)});
        ++count;
        tokens += candidates.back().tokens;
    }
    const auto fits = [&] {
        return (limits.maxTerms <= 0 || count <= limits.maxTerms)
            && (limits.maxTotalTokens <= 0 || tokens <= limits.maxTotalTokens);
    };
    if (!fits()) {
        std::vector<size_t> longestFirst(candidates.size());
        std::iota(longestFirst.begin(), longestFirst.end(), size_t(0));
        std::stable_sort(longestFirst.begin(), longestFirst.end(), [&](size_t a, size_t b) {
            // Longer terms go first, and on equal length the later term goes first. With
            // "ab","abcd","xy" and maxTerms 1, "abcd" goes, then "xy", leaving "ab".
            return candidates[a].length != candidates[b].length ? candidates[a].length > candidates[b].length : a > b;
        });
        for (const size_t index : longestFirst) {
            if (fits())
                break;
            candidates[index].kept = false;
            --count;
            tokens -= candidates[index].tokens;
            ++result.dropped;
        }
    }
    for (const Candidate &candidate : candidates) {
        if (candidate.kept)
            result.terms.append(candidate.text);
    }
    return result;
}

QStringList combined(const QStringList &manual, const QStringList &learned, int learnedCap)
{
    // With 3 manual terms, 10 learned terms and learnedCap 4, build() gets 7 terms and a limit of
    // 54.
    return build(manual + learned.mid(0, qMax(learnedCap, 0)), learnedCap + 50);
}

} // namespace murvane::KeytermBuilder
