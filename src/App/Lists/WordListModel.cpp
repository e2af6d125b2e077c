#include "App/Lists/WordListModel.h"

#include "Learning/LearnedVocabularyStore.h"

namespace murvane {

WordListModel::WordListModel(LearnedVocabularyStore &store, QObject *parent)
    : ListModel(parent)
    , m_store(store)
{
    refresh();
}

void WordListModel::refresh()
{
    m_rows.assign(m_store.terms());
    setFileError(m_store.fileError());
}

int WordListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows.size();
}

QVariant WordListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (role == Qt::DisplayRole || role == TermRole)
        return m_rows.at(index.row());
    return {};
}

QHash<int, QByteArray> WordListModel::roleNames() const
{
    return {{TermRole, "term"}};
}

} // namespace murvane
