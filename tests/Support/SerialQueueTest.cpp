#include "Support/SerialQueue.h"

#include <QTest>

#include <atomic>
#include <future>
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

    // A task that never returns (a keyring prompt nobody answers) holds neither a wait for the
    // queue nor its destruction once abandoned; what was queued behind it is dropped.
    void abandonedQueueLeavesAHungTaskBehind()
    {
        auto release = std::make_shared<std::promise<void>>();
        std::shared_future<void> released = release->get_future().share();
        std::atomic<int> ran = 0;
        {
            SerialQueue queue(QStringLiteral("test.hung"));
            queue.async([released, &ran] {
                released.wait();
                ++ran;
            });
            queue.async([&ran] { ++ran; });
            QVERIFY(!queue.waitUntilIdle(std::chrono::milliseconds(50)));
            QCOMPARE(queue.abandon(), std::size_t(1));
            queue.async([&ran] { ++ran; }); // refused
            queue.sync([&ran] { ++ran; });  // refused, and returns
        } // returns at once
        QCOMPARE(ran.load(), 0);
        release->set_value();
        QTRY_COMPARE(ran.load(), 1);

        SerialQueue idle(QStringLiteral("test.idle"));
        idle.async([] {});
        QVERIFY(idle.waitUntilIdle(std::chrono::seconds(5)));
    }
};

QTEST_GUILESS_MAIN(SerialQueueTest)
#include "SerialQueueTest.moc"
