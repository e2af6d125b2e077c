#pragma once
// What the main window's root view shows.

#include "Support/RawEnum.h"

#include <QObject>

namespace murvane {

// A namespace of its own gives the enum a meta-object (QML, QMetaEnum); code says murvane::FirstRunRoute.
namespace FirstRunRouteEnum {
Q_NAMESPACE

enum class FirstRunRoute { loading, welcome, permissions, home };
Q_ENUM_NS(FirstRunRoute)

constexpr auto rawValueTable(FirstRunRoute)
{
    return std::array{
        RawCase{FirstRunRoute::loading, "loading"},
        RawCase{FirstRunRoute::welcome, "welcome"},
        RawCase{FirstRunRoute::permissions, "permissions"},
        RawCase{FirstRunRoute::home, "home"},
    };
}

} // namespace FirstRunRouteEnum

using FirstRunRouteEnum::FirstRunRoute;

} // namespace murvane
