#pragma once
// The dictionary page's tabs, their titles, descriptions and empty texts, and which of them show:
// "From your edits" only while a correction waits for review.

#include <QList>
#include <QObject>
#include <QString>
#include <qqmlregistration.h>

namespace murvane {

// In QML: DictionaryTab.Tab.words.
namespace DictionaryTabEnum {
Q_NAMESPACE
QML_NAMED_ELEMENT(DictionaryTab)

enum class Tab { words, replacements, shortcuts, fromEdits };
Q_ENUM_NS(Tab)

} // namespace DictionaryTabEnum

using DictionaryTab = DictionaryTabEnum::Tab;

namespace DictionaryTabs {

QList<DictionaryTab> visible(bool hasPendingEdits);
QString title(DictionaryTab tab);
// The line under the pills.
QString description(DictionaryTab tab);
// What an empty grid says when no search narrows it.
QString emptyText(DictionaryTab tab);

} // namespace DictionaryTabs

} // namespace murvane
