#pragma once
// The rows of a list model whose value of one role equals a given value, following the source's
// inserts, removals and changes (a row whose value changes leaves or joins).

#include <QSortFilterProxyModel>
#include <QVariant>
#include <qqmlregistration.h>

namespace murvane {

class RoleFilterModel final : public QSortFilterProxyModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    RoleFilterModel(QAbstractItemModel *source, int role, QVariant accepted, QObject *parent = nullptr);

    int count() const { return rowCount(); }

signals:
    void countChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    const int m_role;
    const QVariant m_accepted;
};

} // namespace murvane
