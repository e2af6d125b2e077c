#pragma once
// Applies a store's change announcements to a copy of its list, the way a list model would, and
// logs them ("insert 0-0", "remove 3-4", "change 2"): a test checks the log and that the copy ends
// equal to the store's list.

#include <QList>
#include <QStringList>
#include <QTest>

namespace murvane::test {

template<typename Store, typename Row>
class ListFollower final {
public:
    using ListGetter = const QList<Row> &(Store::*)() const;

    ListFollower(const Store &store, ListGetter list)
        : rows((store.*list)())
        , m_store(store)
        , m_list(list)
    {
    }

    void inserted(int first, int last)
    {
        log << QStringLiteral("insert %1-%2").arg(first).arg(last);
        const QList<Row> &source = (m_store.*m_list)();
        QVERIFY(first >= 0 && first <= last && first <= rows.size() && last < source.size());
        for (int i = first; i <= last; ++i)
            rows.insert(i, source.at(i));
    }

    void removed(int first, int last)
    {
        log << QStringLiteral("remove %1-%2").arg(first).arg(last);
        QVERIFY(first >= 0 && first <= last && last < rows.size());
        rows.remove(first, last - first + 1);
    }

    void changed(int index)
    {
        log << QStringLiteral("change %1").arg(index);
        const QList<Row> &source = (m_store.*m_list)();
        QVERIFY(index >= 0 && index < rows.size() && index < source.size());
        rows[index] = source.at(index);
    }

    QList<Row> rows;
    QStringList log;

private:
    const Store &m_store;
    const ListGetter m_list;
};

} // namespace murvane::test
