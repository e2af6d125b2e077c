#pragma once
// One rule as the screens list it: the phrase to find and the text put in its place.

#include "Corrections/RuleFile.h"

#include <QList>
#include <QString>

namespace murvane {

struct CorrectionRow {
    QString find;
    QString replace;

    bool operator==(const CorrectionRow &) const = default;

    // The rules in the order the screens list them: by phrase, ignoring case. Phrases that differ
    // only in case keep their exact order, so a phrase's place never depends on the other rules.
    static QList<CorrectionRow> listed(const RuleMap &rules);
};

} // namespace murvane
