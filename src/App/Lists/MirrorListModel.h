#pragma once
// The list-model side of a mirrored list: QML binds to it, and a new copy of the list reaches it
// as the few row inserts, removals and changes that turn the old copy into the new one (never a
// reset), so views keep their scroll position and selection.

#include "App/Lists/ListDiff.h"

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>

#include <algorithm>

namespace murvane {

class MirrorListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    using QAbstractListModel::QAbstractListModel;

    int count() const { return rowCount(); }

signals:
    void countChanged();
};

// A MirrorListModel over a QList<T>. Each role reads one value of a row; the first one also
// answers Qt::DisplayRole.
template <typename T>
class MirrorList final : public MirrorListModel {
public:
    struct Role {
        QByteArray name;
        QVariant (*value)(const T &row);
    };

    explicit MirrorList(QList<Role> roles, QObject *parent = nullptr)
        : MirrorListModel(parent)
        , m_roles(std::move(roles))
    {
    }

    const QList<T> &items() const { return m_items; }

    // Whether the list changed. Rows are compared with ==.
    bool assign(const QList<T> &next);

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_items.size()); }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
            return {};
        const int column = role == Qt::DisplayRole ? 0 : role - Qt::UserRole;
        if (column < 0 || column >= m_roles.size())
            return {};
        return m_roles.at(column).value(m_items.at(index.row()));
    }

    QHash<int, QByteArray> roleNames() const override
    {
        QHash<int, QByteArray> names;
        for (qsizetype i = 0; i < m_roles.size(); ++i)
            names.insert(Qt::UserRole + int(i), m_roles.at(i).name);
        return names;
    }

    // The role number of a role name, for filters and tests; -1 when there is none.
    int role(const QByteArray &name) const
    {
        for (qsizetype i = 0; i < m_roles.size(); ++i) {
            if (m_roles.at(i).name == name)
                return Qt::UserRole + int(i);
        }
        return -1;
    }

private:
    const QList<Role> m_roles;
    QList<T> m_items;
};

template <typename T>
bool MirrorList<T>::assign(const QList<T> &next)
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
            emit dataChanged(index(int(at)), index(int(at + changed - 1)));
        if (hunk.oldCount > changed) {
            beginRemoveRows({}, int(at + changed), int(at + hunk.oldCount - 1));
            m_items.remove(at + changed, hunk.oldCount - changed);
            endRemoveRows();
        }
        if (hunk.newCount > changed) {
            beginInsertRows({}, int(at + changed), int(at + hunk.newCount - 1));
            for (qsizetype i = changed; i < hunk.newCount; ++i)
                m_items.insert(at + i, next.at(at + i));
            endInsertRows();
        }
    }
    if (m_items.size() != countBefore)
        emit countChanged();
    return true;
}

} // namespace murvane
