#pragma once
// Hold to talk, or tap to start and tap again to stop.

#include "Support/RawEnum.h"

#include <QObject>

namespace murvane {

// A namespace of its own gives the enum a meta-object (QML, QMetaEnum); code says murvane::TriggerMode.
namespace TriggerModeEnum {
Q_NAMESPACE

enum class TriggerMode { holdToTalk, tapToggle };
Q_ENUM_NS(TriggerMode)

constexpr auto rawValueTable(TriggerMode)
{
    return std::array{RawCase{TriggerMode::holdToTalk, "hold"}, RawCase{TriggerMode::tapToggle, "toggle"}};
}

} // namespace TriggerModeEnum

using TriggerModeEnum::TriggerMode;

} // namespace murvane
