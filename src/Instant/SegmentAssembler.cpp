/*
 * Reads the segment texts stored by index: it counts the unbroken run from index 0 and joins that
 * run's non-empty texts from a start index. Example: texts at 0, 1 and 3 give a count of 2.
 */
#include "Instant/SegmentAssembler.h"

#include <QStringList>

namespace murvane {

int SegmentAssembler::contiguousCount() const
{
    int end = 0;
    while (texts.contains(end))
        ++end;
    return end;
}

QString SegmentAssembler::finalizedText(int start) const
{
    const int end = contiguousCount();
    QStringList pieces;
    for (int index = start; index < end; ++index) {
        if (const QString &text = texts.value(index); !text.isEmpty())
            pieces.append(text);
    }
    return pieces.join(QLatin1Char(' '));
}

} // namespace murvane
