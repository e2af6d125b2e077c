#pragma once
// Turns the user's vocabulary into the bounded list of recognition hints a provider receives:
// trimmed, case-insensitively distinct (the first written form wins), in input order.

#include <QStringList>

namespace murvane::KeytermBuilder {

// At most `limit` terms (callers pass a positive limit).
QStringList build(const QStringList &terms, int limit);
// All manual terms, then the first `learnedCap` learned ones, built with the limit learnedCap + 50.
QStringList combined(const QStringList &manual, const QStringList &learned, int learnedCap);

} // namespace murvane::KeytermBuilder
