#pragma once
// The light, dark or desktop-following look the user chose for the app.

#include "Support/RawEnum.h"

#include <QObject>

namespace murvane {

// A namespace of its own gives the enum a meta-object (QML, QMetaEnum); code says murvane::AppAppearance.
namespace AppAppearanceEnum {
Q_NAMESPACE

enum class AppAppearance { system, light, dark };
Q_ENUM_NS(AppAppearance)

constexpr auto rawValueTable(AppAppearance)
{
    return std::array{
        RawCase{AppAppearance::system, "system"},
        RawCase{AppAppearance::light, "light"},
        RawCase{AppAppearance::dark, "dark"},
    };
}

} // namespace AppAppearanceEnum

using AppAppearanceEnum::AppAppearance;

} // namespace murvane
