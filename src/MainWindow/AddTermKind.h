#pragma once
// What the dictionary's add row adds on each tab, its placeholders, and when it may add.

#include "MainWindow/DictionaryTab.h"

#include <QString>

#include <optional>

namespace murvane {

enum class AddTermKind { word, replacement, snippet };

namespace AddTermKinds {

// None for "From your edits", which has no add row.
std::optional<AddTermKind> forTab(DictionaryTab tab);
// Only spaces and tabs are trimmed (line breaks are kept): a word or a replacement needs a first
// text, a shortcut both.
bool canAdd(AddTermKind kind, const QString &primary, const QString &secondary);
QString primaryPlaceholder(AddTermKind kind);
// Empty when the kind has one field.
QString secondaryPlaceholder(AddTermKind kind);

} // namespace AddTermKinds

} // namespace murvane
