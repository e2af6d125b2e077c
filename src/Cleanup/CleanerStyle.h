#pragma once
// Whether the English prompt carries the developer-dictation rules (takes aimed at code).

#include "Support/RawEnum.h"

namespace murvane {

enum class CleanerStyle { simple, technical };

constexpr auto rawValueTable(CleanerStyle)
{
    return std::array{
        RawCase{CleanerStyle::simple, "simple"},
        RawCase{CleanerStyle::technical, "technical"},
    };
}

} // namespace murvane
