#pragma once
// The main window's sections, its first-run route and the appearance choice.

#include "Support/RawEnum.h"

namespace murvane {

enum class SidebarSection { home, history, dictionary, settings, permissions, welcome };

constexpr auto rawValueTable(SidebarSection)
{
    return std::array{
        RawCase{SidebarSection::home, "home"},
        RawCase{SidebarSection::history, "history"},
        RawCase{SidebarSection::dictionary, "dictionary"},
        RawCase{SidebarSection::settings, "settings"},
        RawCase{SidebarSection::permissions, "permissions"},
        RawCase{SidebarSection::welcome, "welcome"},
    };
}

// What the main window's root view shows.
enum class FirstRunRoute { loading, welcome, permissions, home };

enum class AppAppearance { system, light, dark };

constexpr auto rawValueTable(AppAppearance)
{
    return std::array{
        RawCase{AppAppearance::system, "system"},
        RawCase{AppAppearance::light, "light"},
        RawCase{AppAppearance::dark, "dark"},
    };
}

} // namespace murvane
