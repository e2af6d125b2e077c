#pragma once
// How hard the language model may edit a take.

#include "Support/RawEnum.h"

#include <QObject>

namespace murvane {

// A namespace of its own gives the enum a meta-object (QML, QMetaEnum); code says murvane::CleanupLevel.
namespace CleanupLevelEnum {
Q_NAMESPACE

enum class CleanupLevel { off, light, medium, high };
Q_ENUM_NS(CleanupLevel)

constexpr auto rawValueTable(CleanupLevel)
{
    return std::array{
        RawCase{CleanupLevel::off, "off"},
        RawCase{CleanupLevel::light, "light"},
        RawCase{CleanupLevel::medium, "medium"},
        RawCase{CleanupLevel::high, "high"},
    };
}

} // namespace CleanupLevelEnum

using CleanupLevelEnum::CleanupLevel;

} // namespace murvane
