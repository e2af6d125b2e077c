#pragma once
// Maps the frontmost application's identifier to the kind of text it takes. Identifiers are
// matched by prefix, ignoring case, so one entry covers a family of applications.

#include "Cleanup/AppToneCategory.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace murvane::AppToneCatalog {

// Called with a macOS bundle identifier, a Linux desktop id or a WM_CLASS; none or empty gives
// `general`.
AppToneCategory category(const std::optional<QString> &bundleID);

// The prefix lists of one category, in the order they are consulted: the macOS bundle
// identifiers first, then the Linux desktop ids and WM_CLASS names.
QStringList prefixes(AppToneCategory category);

} // namespace murvane::AppToneCatalog
