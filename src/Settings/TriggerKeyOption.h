#pragma once
// The settings choice of the dictation key and its mapping to and from a TriggerKey.

#include "Settings/TriggerKey.h"
#include "Support/RawEnum.h"

#include <QObject>

namespace murvane {

// A namespace of its own gives the enum a meta-object (QML, QMetaEnum); code says murvane::TriggerKeyOption.
namespace TriggerKeyOptionEnum {
Q_NAMESPACE

enum class TriggerKeyOption { fn, rightOption, leftOption, custom };
Q_ENUM_NS(TriggerKeyOption)

constexpr auto rawValueTable(TriggerKeyOption)
{
    return std::array{
        RawCase{TriggerKeyOption::fn, "fn"},
        RawCase{TriggerKeyOption::rightOption, "rightOption"},
        RawCase{TriggerKeyOption::leftOption, "leftOption"},
        RawCase{TriggerKeyOption::custom, "custom"},
    };
}

} // namespace TriggerKeyOptionEnum

using TriggerKeyOptionEnum::TriggerKeyOption;

// The F5 key: what a custom choice falls back to when the stored key is not a function key.
inline constexpr std::int64_t defaultCustomTriggerKeyCode = 96;

TriggerKey triggerKey(TriggerKeyOption option, std::int64_t customKeyCode);

struct TriggerKeySelection {
    TriggerKeyOption option;
    std::int64_t customKeyCode;
    bool operator==(const TriggerKeySelection &) const = default;
};

// The reverse mapping, used when the settings are loaded from a stored key.
TriggerKeySelection triggerKeySelection(const TriggerKey &key);

} // namespace murvane
