#pragma once
// One word timing of an xAI upload reply; decoded, not used further.

#include "Support/Result.h"

#include <QString>

#include <optional>

namespace murvane {

class JsonMemberReader;

struct GrokWord {
    QString text;
    std::optional<double> start;
    std::optional<double> end;

    // Reads one "words" entry: a string "text"; "start" and "end" may be absent or null.
    static GrokWord read(JsonMemberReader &reader);

    bool operator==(const GrokWord &) const = default;
};

} // namespace murvane
