#pragma once
// One rule as the screens list it: the phrase to find and the text put in its place.

#include <QString>

namespace murvane {

struct CorrectionRow {
    QString find;
    QString replace;

    bool operator==(const CorrectionRow &) const = default;
};

} // namespace murvane
