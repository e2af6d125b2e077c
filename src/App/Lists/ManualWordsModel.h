#pragma once
// The words the user added by hand, newest first ("manual-hints.json").

#include "App/Lists/WordListModel.h"

namespace murvane {

class ManualWordsModel final : public WordListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")

public:
    using WordListModel::WordListModel;

    // Trimmed; a blank word changes nothing, a word already listed (ignoring case) stays where it is.
    Q_INVOKABLE void addHint(const QString &term);
    // Every word equal to it ignoring case.
    Q_INVOKABLE void removeHint(const QString &term);
};

} // namespace murvane
