#pragma once
// One replacement the user made in a pasted dictation: the pasted words and the words that took
// their place, each joined by single spaces, in their own case and punctuation.

#include <QString>

namespace murvane {

struct ObservedCorrection {
    QString original;
    QString corrected;

    bool operator==(const ObservedCorrection &) const = default;
};

} // namespace murvane
