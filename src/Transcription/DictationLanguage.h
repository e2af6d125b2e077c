#pragma once
// One language the user can dictate in: the code sent to providers and its English name.

#include <QString>

namespace murvane {

struct DictationLanguage {
    QString code; // identity
    QString name;

    bool operator==(const DictationLanguage &) const = default;
};

} // namespace murvane
