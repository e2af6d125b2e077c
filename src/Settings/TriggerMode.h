#pragma once
// Hold to talk, or tap to start and tap again to stop.

#include "Support/RawEnum.h"

namespace murvane {

enum class TriggerMode { holdToTalk, tapToggle };

constexpr auto rawValueTable(TriggerMode)
{
    return std::array{RawCase{TriggerMode::holdToTalk, "hold"}, RawCase{TriggerMode::tapToggle, "toggle"}};
}

} // namespace murvane
