#pragma once
// The segment texts of one instant take by index. Used only on the session's queue.

#include <QMap>
#include <QSet>
#include <QString>

namespace murvane {

struct SegmentAssembler {
    QMap<int, QString> texts; // a failed segment has none; a dropped one has an empty text
    QSet<int> failedIndexes;
    int registered = 0;       // segments given an index so far

    // How many leading indexes 0, 1, 2 … have a text.
    int contiguousCount() const;
    // The non-empty texts from `start` up to the first index (counted from 0) without a text,
    // joined by single spaces.
    QString finalizedText(int start) const;
};

} // namespace murvane
