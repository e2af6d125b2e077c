#pragma once
// The replacement rules ("corrections.json"): a heard phrase and what is written instead.

#include "App/Lists/RuleListModel.h"

namespace murvane {

class ReplacementsModel final : public RuleListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")

public:
    using RuleListModel::RuleListModel;

    // A blank replacement is a rule that deletes the phrase.
    Q_INVOKABLE void addCorrection(const QString &find, const QString &replace) { add(find, replace); }
    Q_INVOKABLE void removeCorrection(const QString &find) { remove(find); }
};

} // namespace murvane
