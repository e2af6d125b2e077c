/*
 * Restacks a list content's indexed children so that their stacking order, and with it the Tab
 * order, follows their index.
 */
#include "Theme/TabOrder.h"

#include <QQuickItem>

#include <algorithm>
#include <vector>

namespace murvane {

void TabOrder::byIndex(QQuickItem *content)
{
    if (!content)
        return;
    struct Row {
        QQuickItem *item;
        int index;
    };
    std::vector<Row> rows;
    for (QQuickItem *child : content->childItems()) {
        bool whole = false;
        const int index = child->property("index").toInt(&whole);
        if (whole)
            rows.push_back({child, index});
    }
    const auto before = [](const Row &a, const Row &b) { return a.index < b.index; };
    if (std::is_sorted(rows.begin(), rows.end(), before))
        return;
    std::stable_sort(rows.begin(), rows.end(), before);
    // Each row goes right after the one before it. Indices 2,0,1 become 0,1,2, and the index-0 row
    // is left where it was.
    for (std::size_t i = 1; i < rows.size(); ++i)
        rows[i].item->stackAfter(rows[i - 1].item);
}

} // namespace murvane
