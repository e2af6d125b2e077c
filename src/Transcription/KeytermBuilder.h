#pragma once
// Turns the user's vocabulary into the bounded list of recognition hints a provider receives:
// trimmed, case-insensitively distinct (the first written form wins), in input order.

#include <QStringList>

namespace murvane::KeytermBuilder {

// What one provider accepts; a zero member sets no limit.
struct Limits {
    qsizetype maxTerms = 0;
    qsizetype maxTermLength = 0;  // characters (code points) of one term
    qsizetype maxTotalTokens = 0; // estimatedTokens() over all terms
};

struct Fitted {
    QStringList terms;
    qsizetype dropped = 0;

    bool operator==(const Fitted &) const = default;
};

// The terms (trimmed, blanks left out) that fit `limits`: a term over the length limit goes, then
// the longest until the count and the token budget hold (of equal ones the later goes first).
// The rest keep their order.
Fitted fitted(const QStringList &terms, const Limits &limits);
// A provider's tokenizer is not published: every space-separated word counts one token per four
// characters begun.
qsizetype estimatedTokens(const QString &term);

// At most `limit` terms (callers pass a positive limit).
QStringList build(const QStringList &terms, int limit);
// All manual terms, then the first `learnedCap` learned ones, built with the limit learnedCap + 50.
QStringList combined(const QStringList &manual, const QStringList &learned, int learnedCap);

} // namespace murvane::KeytermBuilder
