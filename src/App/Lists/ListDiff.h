#pragma once
// The smallest set of row edits that turns one list into another, for list models that must
// announce inserts, removals and changes rather than reset: a shortest edit script (Myers) over
// what lies between the common head and tail, grouped into hunks.

#include <QList>

#include <functional>

namespace murvane::ListDiff {

// Rows [oldFirst, oldFirst + oldCount) of the old list become rows [newFirst, newFirst + newCount)
// of the new one; everything between two hunks is equal in both.
struct Hunk {
    qsizetype oldFirst = 0;
    qsizetype oldCount = 0;
    qsizetype newFirst = 0;
    qsizetype newCount = 0;

    bool operator==(const Hunk &) const = default;
};

// `same(i, j)`: whether old row i equals new row j. Past `maxEdits` single-row insertions and
// removals the search stops and the whole differing middle becomes one hunk.
QList<Hunk> hunks(qsizetype oldSize, qsizetype newSize, const std::function<bool(qsizetype, qsizetype)> &same,
                  qsizetype maxEdits = 64);

} // namespace murvane::ListDiff
