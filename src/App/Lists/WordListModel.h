#pragma once
// A list of words over its store, newest first: the words learned from the user's edits and
// history (LearnedWordsModel) or the words the user added (ManualWordsModel).

#include "App/Lists/ListModel.h"

#include <QStringList>
#include <qqmlregistration.h>

namespace murvane {

class LearnedVocabularyStore;

class WordListModel : public ListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")

public:
    enum Roles { TermRole = Qt::UserRole + 1 };
    Q_ENUM(Roles)

    explicit WordListModel(LearnedVocabularyStore &store, QObject *parent = nullptr);

    const QStringList &terms() const { return m_rows.items(); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

protected:
    LearnedVocabularyStore &store() const { return m_store; }
    // The rows become the store's terms again.
    void refresh();

private:
    LearnedVocabularyStore &m_store;
    ListRows<QString> m_rows{*this};
};

} // namespace murvane
