#pragma once
// A list of words over its store, newest first: the words learned from the user's edits and
// history (LearnedWordsModel) or the words the user added (ManualWordsModel).

#include "App/Lists/ListModel.h"

#include <QStringList>

#include <utility>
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

    // Words taken out of the list, each with the row it had.
    using TakenTerms = QList<std::pair<int, QString>>;

    const QStringList &terms() const { return m_rows.items(); }
    // The last failed load or write of the file, naming it; empty once a write succeeds.
    QString fileError() const;

    // Removes every word equal to it ignoring case; returns what went, for restore().
    TakenTerms takeTerm(const QString &term);
    // Puts taken words back at their rows (a word listed again meanwhile is not doubled).
    void restore(const TakenTerms &taken);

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
