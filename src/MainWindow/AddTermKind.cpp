/*
 * Maps each dictionary tab to the kind of entry its add row creates, and gives each kind's
 * placeholders and the check the Add button uses. Each switch leaves the snippet case to the code
 * after it, so the snippet texts are also returned for any value outside the enum.
 */
#include "MainWindow/AddTermKind.h"

#include "MainWindow/DictionarySearch.h"

namespace murvane::AddTermKinds {

std::optional<AddTermKind> forTab(DictionaryTab tab)
{
    switch (tab) {
    case DictionaryTab::words:
        return AddTermKind::word;
    case DictionaryTab::replacements:
        return AddTermKind::replacement;
    case DictionaryTab::shortcuts:
        return AddTermKind::snippet;
    case DictionaryTab::fromEdits:
        break;
    }
    return std::nullopt;
}

bool canAdd(AddTermKind kind, const QString &primary, const QString &secondary)
{
    // Example: a primary of " \t" trims to empty, so nothing can be added, whatever the kind.
    if (DictionarySearch::trimSpaces(primary).isEmpty())
        return false;
    // Only shortcuts need the second text; a replacement with an empty "Write as" passes.
    return kind != AddTermKind::snippet || !DictionarySearch::trimSpaces(secondary).isEmpty();
}

QString primaryPlaceholder(AddTermKind kind)
{
    switch (kind) {
    case AddTermKind::word:
        return QStringLiteral("Word or name, spelled your way");
    case AddTermKind::replacement:
        return QStringLiteral("Heard as");
    case AddTermKind::snippet:
        break;
    }
    return QStringLiteral("When I say");
}

QString secondaryPlaceholder(AddTermKind kind)
{
    switch (kind) {
    case AddTermKind::word:
        return {};
    case AddTermKind::replacement:
        return QStringLiteral("Write as");
    case AddTermKind::snippet:
        break;
    }
    return QStringLiteral("Insert this text");
}

} // namespace murvane::AddTermKinds
