#pragma once
// How hard the language model may edit a take.

#include "Support/RawEnum.h"

namespace murvane {

enum class CleanupLevel { off, light, medium, high };

constexpr auto rawValueTable(CleanupLevel)
{
    return std::array{
        RawCase{CleanupLevel::off, "off"},
        RawCase{CleanupLevel::light, "light"},
        RawCase{CleanupLevel::medium, "medium"},
        RawCase{CleanupLevel::high, "high"},
    };
}

} // namespace murvane
