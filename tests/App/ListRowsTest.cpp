/*
 * Checks that ListRows, held inside a ListModel subclass, turns each assign of a whole new list
 * into the fewest row insert, remove and change signals. A Follower keeps its own copy of the
 * rows, rebuilt only from those signals, and logs each one. Comparing that copy and log with the
 * expected ones shows the signals are both enough and minimal. QAbstractItemModelTester checks the
 * model's consistency while this happens, and a last test checks that a RoleFilterModel over the
 * version role drops a row whose version changes.
 */
#include "App/Lists/ListModel.h"
#include "App/Lists/RoleFilterModel.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

using namespace murvane;

namespace {

// Equality compares key and version, so a row whose version alone is bumped is unequal and must be
// announced as changed.
struct Item {
    QString key;
    int version = 0;
    bool operator==(const Item &) const = default;
};

using Items = QList<Item>;

// One item at version 0 per character, e.g. "abc" gives a, b, c; an empty string gives an empty
// list.
Items items(const QString &keys)
{
    Items list;
    for (const QChar key : keys)
        list.append({QString(key), 0});
    return list;
}

// A list model over ListRows<Item>, as the user's lists are built.
class ItemModel final : public ListModel {
public:
    enum Roles { KeyRole = Qt::UserRole + 1, VersionRole };

    using ListModel::ListModel;

    // Returns ListRows' answer; the tests expect true exactly when the new list differs from the
    // current one.
    bool assign(const Items &next) { return m_rows.assign(next); }
    const Items &items() const { return m_rows.items(); }

    // A flat list: a valid parent has no children, which the model tester checks.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : m_rows.size(); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // Rejects indexes that belong to another model, fall out of range or have a parent, so
        // at() below is only reached with a valid row.
        if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
            return {};
        const Item &item = m_rows.at(index.row());
        if (role == Qt::DisplayRole || role == KeyRole)
            return item.key;
        return role == VersionRole ? QVariant(item.version) : QVariant();
    }
    QHash<int, QByteArray> roleNames() const override { return {{KeyRole, "key"}, {VersionRole, "version"}}; }

private:
    // Built with a reference to this model, so it can emit the row signals on the model's behalf.
    ListRows<Item> m_rows{*this};
};

ItemModel *makeModel(QObject *parent)
{
    return new ItemModel(parent);
}

// Rebuilds the list from the model's announcements alone, and logs them.
class Follower : public QObject {
public:
    // Starts as a copy of the rows present at construction; after that it changes only through the
    // connected signals.
    explicit Follower(ItemModel &model)
        : rows(model.items())
        , m_model(model)
    {
        // rowsInserted comes once the rows exist, so the new items are read back from the model at
        // the same positions.
        connect(&model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &, int first, int last) {
            log << QStringLiteral("insert %1-%2").arg(first).arg(last);
            for (int i = first; i <= last; ++i)
                rows.insert(i, m_model.items().at(i));
        });
        // The range is inclusive: "remove 5-5" removes one row.
        connect(&model, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex &, int first, int last) {
            log << QStringLiteral("remove %1-%2").arg(first).arg(last);
            rows.remove(first, last - first + 1);
        });
        connect(&model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &from, const QModelIndex &to) {
            log << QStringLiteral("change %1-%2").arg(from.row()).arg(to.row());
            for (int i = from.row(); i <= to.row(); ++i)
                rows[i] = m_model.items().at(i);
        });
        // A reset is only logged, never rebuilt from, so any reset leaves rows stale; the random
        // test checks none happens.
        connect(&model, &QAbstractItemModel::modelReset, this, [this] { log << QStringLiteral("reset"); });
    }

    Items rows;
    QStringList log;

private:
    ItemModel &m_model;
};

} // namespace

class ListRowsTest : public QObject {
    Q_OBJECT

private slots:
    void announcesTheFewestRowEdits_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QStringList>("log");
        QTest::newRow("same") << "abc" << "abc" << QStringList();
        QTest::newRow("fill") << "" << "abc" << QStringList{"insert 0-2"};
        QTest::newRow("clear") << "abc" << "" << QStringList{"remove 0-2"};
        // Inserting N at 0 makes six rows, so the dropped e is then at row 5.
        QTest::newRow("newest first at the cap") << "abcde" << "Nabcd" << QStringList{"insert 0-0", "remove 5-5"};
        QTest::newRow("merge in front") << "abcde" << "XYabcde" << QStringList{"insert 0-1"};
        QTest::newRow("remove inside") << "abcde" << "abde" << QStringList{"remove 2-2"};
        // Removing a at 0 leaves bcde, where d sits at row 2.
        QTest::newRow("remove two apart") << "abcde" << "bce" << QStringList{"remove 0-0", "remove 2-2"};
        QTest::newRow("sorted insert") << "acd" << "abcd" << QStringList{"insert 1-1"};
        QTest::newRow("replace one") << "abc" << "aXc" << QStringList{"change 1-1"};
        // Equal lengths with every key new are announced as changes, not as removal plus
        // insertion.
        QTest::newRow("replace all") << "abc" << "XYZ" << QStringList{"change 0-2"};
    }

    void announcesTheFewestRowEdits()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QStringList, log);
        QObject owner;
        ItemModel *model = makeModel(&owner);
        model->assign(items(before));
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        Follower follower(*model);
        // countChanged must fire once when the length changes and not at all otherwise.
        QSignalSpy count(model, &ListModel::countChanged);

        QCOMPARE(model->assign(items(after)), before != after);
        QCOMPARE(follower.log, log);
        QCOMPARE(follower.rows, items(after));
        QCOMPARE(model->items(), items(after));
        QCOMPARE(count.size(), before.size() != after.size() ? 1 : 0);
    }

    void aChangedRowIsAChangeNotARemoval()
    {
        QObject owner;
        ItemModel *model = makeModel(&owner);
        model->assign(items("abc"));
        Follower follower(*model);
        Items next = items("abc");
        next[1].version = 1;
        QVERIFY(model->assign(next));
        QCOMPARE(follower.log, QStringList{"change 1-1"});
        QCOMPARE(model->index(1).data(ItemModel::VersionRole).toInt(), 1);
        QCOMPARE(model->index(1).data(Qt::DisplayRole).toString(), QStringLiteral("b"));
        QCOMPARE(model->roleNames().value(ItemModel::KeyRole), QByteArray("key"));
    }

    // Any pair of lists, including ones past the edit-search bound: the announcements alone
    // rebuild the new list, and the model stays consistent throughout.
    void randomEditsAlwaysRebuildTheNewList()
    {
        QObject owner;
        ItemModel *model = makeModel(&owner);
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        Follower follower(*model);
        QRandomGenerator random(20261214);
        Items current;
        for (int round = 0; round < 400; ++round) {
            Items next = current;
            // Every 50th round, from round 0, makes 150 edits at once, so the two lists differ far
            // more than in the small rounds.
            const int edits = round % 50 == 0 ? 150 : int(random.bounded(1, 6));
            for (int e = 0; e < edits; ++e) {
                // 0 inserts a random key, 1 removes a row and 2 bumps a version; an empty list
                // always gets an insert.
                const int kind = int(random.bounded(3));
                const QString key(QChar(u'a' + random.bounded(26)));
                if (kind == 0 || next.isEmpty())
                    next.insert(random.bounded(next.size() + 1), {key, 0});
                else if (kind == 1)
                    next.removeAt(random.bounded(next.size()));
                else
                    next[random.bounded(next.size())].version++;
            }
            model->assign(next);
            QCOMPARE(follower.rows, next);
            QCOMPARE(model->items(), next);
            // The log builds up over all rounds, so this holds for every round so far.
            QVERIFY(!follower.log.contains(QStringLiteral("reset")));
            current = next;
        }
    }

    void filterFollowsRowsThatChangeTheirValue()
    {
        QObject owner;
        ItemModel *model = makeModel(&owner);
        // The expected counts show the filter keeping the rows whose version is 0: bumping b's
        // version drops it, leaving a and c.
        RoleFilterModel pending(model, ItemModel::VersionRole, 0);
        QAbstractItemModelTester tester(&pending, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy count(&pending, &RoleFilterModel::countChanged);

        model->assign(items("abc"));
        QCOMPARE(pending.count(), 3);
        Items next = items("abc");
        next[1].version = 1;
        model->assign(next);
        QCOMPARE(pending.count(), 2);
        QCOMPARE(pending.index(1, 0).data(ItemModel::KeyRole).toString(), QStringLiteral("c"));
        // Once for the first fill, 0 to 3, and once for 3 to 2.
        QCOMPARE(count.size(), 2);
    }
};

QTEST_MAIN(ListRowsTest)
#include "ListRowsTest.moc"
