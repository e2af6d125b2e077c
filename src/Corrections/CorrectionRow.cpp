/*
 * Turns a rule map into rows for the screens, sorted by phrase with a collator that ignores case.
 */
#include "Corrections/CorrectionRow.h"

#include <QCollator>

#include <algorithm>

namespace murvane {

QList<CorrectionRow> CorrectionRow::listed(const RuleMap &rules)
{
    QList<CorrectionRow> rows;
    rows.reserve(rules.size());
    for (auto it = rules.constBegin(); it != rules.constEnd(); ++it)
        rows.append({it.key(), it.value()});

    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // The sort is stable, so phrases the collator ranks equal keep the map's iteration order.
    std::stable_sort(rows.begin(), rows.end(), [&collator](const CorrectionRow &a, const CorrectionRow &b) {
        return collator.compare(a.find, b.find) < 0;
    });
    return rows;
}

} // namespace murvane
