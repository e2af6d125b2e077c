/*
 * A filtering proxy that keeps the source rows whose value for one role equals the accepted value.
 * Because dynamic filtering is on, those rows are rechecked as the source changes.
 */
#include "App/Lists/RoleFilterModel.h"

namespace murvane {

RoleFilterModel::RoleFilterModel(QAbstractItemModel *source, int role, QVariant accepted, QObject *parent)
    : QSortFilterProxyModel(parent)
    , m_role(role)
    , m_accepted(std::move(accepted))
{
    setSourceModel(source);
    setDynamicSortFilter(true);
    // Each proxy signal that can change the row count also announces count, so QML bindings on
    // count stay current.
    connect(this, &QAbstractItemModel::rowsInserted, this, &RoleFilterModel::countChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &RoleFilterModel::countChanged);
    connect(this, &QAbstractItemModel::modelReset, this, &RoleFilterModel::countChanged);
    connect(this, &QAbstractItemModel::layoutChanged, this, &RoleFilterModel::countChanged);
}

bool RoleFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    // Only column 0 of the source row is read.
    return sourceModel()->index(sourceRow, 0, sourceParent).data(m_role) == m_accepted;
}

} // namespace murvane
