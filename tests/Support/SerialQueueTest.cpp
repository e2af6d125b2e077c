#include "Support/SerialQueue.h"

#include <QTest>

#include <atomic>
#include <vector>

using namespace murvane;

class SerialQueueTest : public QObject {
    Q_OBJECT

private slots:
    void runsTasksInOrderOffTheCaller()
    {
        std::vector<int> order;
        std::atomic<bool> onCaller = false;
        const auto caller = std::this_thread::get_id();
        {
            SerialQueue queue(QStringLiteral("test.order"));
            for (int i = 0; i < 200; ++i) {
                queue.async([&, i] {
                    order.push_back(i);
                    if (std::this_thread::get_id() == caller)
                        onCaller = true;
                });
            }
        } // the destructor drains what was queued
        QCOMPARE(order.size(), std::size_t(200));
        for (int i = 0; i < 200; ++i)
            QCOMPARE(order[std::size_t(i)], i);
        QVERIFY(!onCaller);
    }

    void syncWaitsAndNestsWithoutDeadlock()
    {
        SerialQueue queue(QStringLiteral("test.sync"));
        int value = 0;
        queue.async([&] { value = 1; });
        queue.sync([&] {
            QCOMPARE(value, 1);
            QVERIFY(queue.isCurrent());
            queue.sync([&] { value = 2; }); // from its own thread: runs inline
        });
        QCOMPARE(value, 2);
        QVERIFY(!queue.isCurrent());
    }
};

QTEST_GUILESS_MAIN(SerialQueueTest)
#include "SerialQueueTest.moc"
