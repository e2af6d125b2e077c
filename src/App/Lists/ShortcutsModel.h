#pragma once
// The shortcut rules ("snippets.json"): a spoken phrase and the text it expands to.

#include "App/Lists/RuleListModel.h"

namespace murvane {

class ShortcutsModel final : public RuleListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")

public:
    using RuleListModel::RuleListModel;

    // A blank phrase or expansion changes nothing.
    Q_INVOKABLE void addSnippet(const QString &phrase, const QString &expansion);
    Q_INVOKABLE void removeSnippet(const QString &phrase) { remove(phrase); }
};

} // namespace murvane
