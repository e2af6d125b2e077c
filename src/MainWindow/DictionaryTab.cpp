/*
 * Gives the dictionary tabs that are shown, and each tab's title, description and empty-grid text.
 * visible always returns the three rule tabs in a fixed order and appends fromEdits last, only
 * when edits are pending. Each text function switches on the tab and lets fromEdits fall out of
 * the switch to the trailing return, which also serves any value outside the enum.
 */
#include "MainWindow/DictionaryTab.h"

namespace murvane::DictionaryTabs {

QList<DictionaryTab> visible(bool hasPendingEdits)
{
    // Callers get the tabs in this order, so fromEdits, when present, is always the last one.
    QList<DictionaryTab> tabs{DictionaryTab::words, DictionaryTab::replacements, DictionaryTab::shortcuts};
    if (hasPendingEdits)
        tabs.append(DictionaryTab::fromEdits);
    return tabs;
}

QString title(DictionaryTab tab)
{
    switch (tab) {
    case DictionaryTab::words:
        return QStringLiteral("Words");
    case DictionaryTab::replacements:
        return QStringLiteral("Replacements");
    case DictionaryTab::shortcuts:
        return QStringLiteral("Shortcuts");
    case DictionaryTab::fromEdits:
        // A break, not a return, makes the function's final return the single path for fromEdits.
        break;
    }
    return QStringLiteral("From your edits");
}

QString description(DictionaryTab tab)
{
    switch (tab) {
    case DictionaryTab::words:
        return QStringLiteral("Names and unusual words, spelled your way. Example: Ravindel, Glimmerloft.");
    case DictionaryTab::replacements:
        return QStringLiteral("When it hears one thing, write another. Example: “scalpel” → “Scalper”.");
    case DictionaryTab::shortcuts:
        return QStringLiteral("Say a short phrase, get a long text. Example: “my address” → your full address.");
    case DictionaryTab::fromEdits:
        break;
    }
    return QStringLiteral("Fixes you made after dictating. Add the ones you want remembered.");
}

QString emptyText(DictionaryTab tab)
{
    switch (tab) {
    case DictionaryTab::words:
        return QStringLiteral("No words yet — add your first one above.");
    case DictionaryTab::replacements:
        return QStringLiteral("No replacements yet — add your first one above.");
    case DictionaryTab::shortcuts:
        return QStringLiteral("No shortcuts yet — add your first one above.");
    case DictionaryTab::fromEdits:
        break;
    }
    return QStringLiteral("Nothing to review.");
}

} // namespace murvane::DictionaryTabs
