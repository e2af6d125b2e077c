/*
 * Tests a cancellation flag shared by every copy of a CancellationToken. onCancel returns a
 * Registration, and its callback runs once on the first cancel(), or at once inside onCancel if
 * the token is already cancelled. Resetting or destroying a Registration before cancel() means its
 * callback never runs. Reset must block while that callback runs on another thread, but must
 * return when called from inside the callback itself.
 */
#include "Network/CancellationToken.h"
#include "testlib/TempHome.h"

#include <QTest>

#include <atomic>
#include <future>
#include <thread>

using namespace murvane;

class CancellationTokenTest : public QObject {
    Q_OBJECT

private slots:
    void callbacks_runOnceOnCancelAndAtOnceWhenLate();
    void reset_beforeCancelMeansNeverRuns();
    void reset_waitsForACallbackRunningElsewhere();
    void callback_mayResetItsOwnRegistration();

private:
    test::TempHome m_home;
};

void CancellationTokenTest::callbacks_runOnceOnCancelAndAtOnceWhenLate()
{
    CancellationToken token;
    const CancellationToken copy = token; // copies share the flag
    int early = 0;
    const auto registration = copy.onCancel([&] { ++early; });
    QVERIFY(!token.isCancelled());

    // The second cancel() runs nothing again; early stays at 1.
    token.cancel();
    token.cancel();
    QVERIFY(copy.isCancelled());
    QCOMPARE(early, 1);

    int late = 0;
    const auto lateRegistration = token.onCancel([&] { ++late; });
    QCOMPARE(late, 1); // ran inside onCancel
    QVERIFY(!CancellationToken().isCancelled());
}

void CancellationTokenTest::reset_beforeCancelMeansNeverRuns()
{
    CancellationToken token;
    int runs = 0;
    auto registration = token.onCancel([&] { ++runs; });
    {
        // This registration is destroyed at the end of the block, so the 10 it would add never
        // appears in runs.
        const auto scoped = token.onCancel([&] { runs += 10; });
    }
    registration.reset();
    token.cancel();
    QCOMPARE(runs, 0);
}

void CancellationTokenTest::reset_waitsForACallbackRunningElsewhere()
{
    CancellationToken token;
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> finished = false;
    // The callback runs on the canceller thread. It signals entry, then blocks until released, so
    // reset() is called mid-run.
    auto registration = token.onCancel([&] {
        entered.set_value();
        released.wait();
        finished = true;
    });
    std::thread canceller([&] { token.cancel(); });
    entered.get_future().wait();

    auto resetting = std::async(std::launch::async, [&] { registration.reset(); });
    // If reset() is still blocked after 20 ms, it waited for the running callback.
    const bool heldBack = resetting.wait_for(std::chrono::milliseconds(20)) == std::future_status::timeout;
    release.set_value();
    resetting.get();
    const bool callbackDone = finished;
    canceller.join();
    QVERIFY(heldBack);
    QVERIFY(callbackDone); // reset() returned only after the callback did
}

void CancellationTokenTest::callback_mayResetItsOwnRegistration()
{
    CancellationToken token;
    CancellationToken::Registration registration;
    bool ran = false;
    registration = token.onCancel([&] {
        ran = true;
        // Called on the thread running this callback, so reset() must return; if it waited for the
        // callback to end, cancel() would never return.
        registration.reset(); // must not wait for itself
    });
    token.cancel();
    QVERIFY(ran);
}

QTEST_GUILESS_MAIN(CancellationTokenTest)
#include "CancellationTokenTest.moc"
