#pragma once
// A reply body that is not the JSON a client expects; the description says why, for the log.

#include <QString>

namespace murvane {

struct JsonDecodingError {
    QString description;

    bool operator==(const JsonDecodingError &) const = default;
};

} // namespace murvane
