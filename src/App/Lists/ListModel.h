#pragma once
// The base of the user's lists as QML sees them: a list model with a live row count whose rows
// change only as inserts, removals and changes (never a reset), so views keep their scroll
// position, selection and an edit in progress. ListRows<T> holds a model's rows and announces
// every edit through it.

#include "App/Lists/ListDiff.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <qqmlregistration.h>

#include <algorithm>

namespace murvane {

template <typename T>
class ListRows;

class ListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    // Why the list's file was not read whole or not saved, naming the file; empty when all is well.
    Q_PROPERTY(QString fileError READ fileError NOTIFY fileErrorChanged)

public:
    using QAbstractListModel::QAbstractListModel;

    int count() const { return rowCount(); }
    const QString &fileError() const { return m_fileError; }

signals:
    void countChanged();
    void fileErrorChanged();

protected:
    void setFileError(const QString &error)
    {
        if (error == m_fileError)
            return;
        m_fileError = error;
        emit fileErrorChanged();
    }

private:
    template <typename T>
    friend class ListRows;

    QString m_fileError;
};

template <typename T>
class ListRows final {
public:
    explicit ListRows(ListModel &model)
        : m_model(model)
    {
    }

    const QList<T> &items() const { return m_items; }
    int size() const { return int(m_items.size()); }
    const T &at(int row) const { return m_items.at(row); }

    // Turns the rows into `next` with the fewest edits (rows compared with ==); whether any.
    bool assign(const QList<T> &next);
    void insert(int row, const T &item);
    // Rows first…last.
    void remove(int first, int last);
    void change(int row, const T &item);

private:
    ListModel &m_model;
    QList<T> m_items;
};

template <typename T>
bool ListRows<T>::assign(const QList<T> &next)
{
    const QList<ListDiff::Hunk> hunks
        = ListDiff::hunks(m_items.size(), next.size(), [&](qsizetype i, qsizetype j) { return m_items.at(i) == next.at(j); });
    if (hunks.isEmpty())
        return false;

    const qsizetype countBefore = m_items.size();
    for (const ListDiff::Hunk &hunk : hunks) {
        // Everything before the hunk is already the new list, so it starts at its new position.
        const qsizetype at = hunk.newFirst;
        const qsizetype changed = std::min(hunk.oldCount, hunk.newCount);
        for (qsizetype i = 0; i < changed; ++i)
            m_items[at + i] = next.at(at + i);
        if (changed > 0)
            emit m_model.dataChanged(m_model.index(int(at)), m_model.index(int(at + changed - 1)));
        if (hunk.oldCount > changed) {
            m_model.beginRemoveRows({}, int(at + changed), int(at + hunk.oldCount - 1));
            m_items.remove(at + changed, hunk.oldCount - changed);
            m_model.endRemoveRows();
        }
        if (hunk.newCount > changed) {
            m_model.beginInsertRows({}, int(at + changed), int(at + hunk.newCount - 1));
            for (qsizetype i = changed; i < hunk.newCount; ++i)
                m_items.insert(at + i, next.at(at + i));
            m_model.endInsertRows();
        }
    }
    if (m_items.size() != countBefore)
        emit m_model.countChanged();
    return true;
}

template <typename T>
void ListRows<T>::insert(int row, const T &item)
{
    m_model.beginInsertRows({}, row, row);
    m_items.insert(row, item);
    m_model.endInsertRows();
    emit m_model.countChanged();
}

template <typename T>
void ListRows<T>::remove(int first, int last)
{
    m_model.beginRemoveRows({}, first, last);
    m_items.remove(first, last - first + 1);
    m_model.endRemoveRows();
    emit m_model.countChanged();
}

template <typename T>
void ListRows<T>::change(int row, const T &item)
{
    m_items[row] = item;
    emit m_model.dataChanged(m_model.index(row), m_model.index(row));
}

} // namespace murvane
