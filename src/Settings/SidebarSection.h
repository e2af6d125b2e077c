#pragma once
// The main window's sections.

#include "Support/RawEnum.h"

#include <QObject>

namespace murvane {

// A namespace of its own gives the enum a meta-object (QML, QMetaEnum); code says murvane::SidebarSection.
namespace SidebarSectionEnum {
Q_NAMESPACE

enum class SidebarSection { home, history, dictionary, settings, permissions, welcome };
Q_ENUM_NS(SidebarSection)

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

} // namespace SidebarSectionEnum

using SidebarSectionEnum::SidebarSection;

} // namespace murvane
