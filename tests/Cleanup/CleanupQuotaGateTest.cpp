/*
 * Checks a per-engine pause gate: suspend(engine, seconds, now) blocks shouldAttempt for that
 * engine until now plus the given seconds, clear lifts a pause, and an optional change callback
 * hears only about pauses being set or lifted. Time is passed in explicitly everywhere except
 * now(), which reads a clock given to the constructor, so every test runs against a fixed instant
 * and never waits. Each test builds its own gate, so no state carries over between tests.
 */
#include "Cleanup/CleanupQuotaGate.h"

#include <QTest>

using namespace murvane;
using namespace std::chrono_literals;
using TimePoint = CleanupQuotaGate::TimePoint;

namespace {

// Records one callback call; defaulted equality lets QCOMPARE match whole lists of them.
struct Notice {
    QString engine;
    // An empty value marks a pause being lifted, as the notification test shows.
    std::optional<TimePoint> until;
    bool operator==(const Notice &) const = default;
};

// A fixed instant used as "now"; only offsets from it matter to the tests.
const TimePoint t0 = TimePoint(std::chrono::seconds(1'700'000'000));

} // namespace

class CleanupQuotaGateTest : public QObject {
    Q_OBJECT

private slots:
    void pauseEndsAtItsEndAndEnginesAreIndependent();
    void notifiesNewAndClearedPausesOnly();
    void laterSuspendReplacesEvenALongerPause();
    void callbackMayCallTheGateAgain();
    void nowComesFromTheInjectedClock();
};

void CleanupQuotaGateTest::pauseEndsAtItsEndAndEnginesAreIndependent()
{
    CleanupQuotaGate gate;
    QVERIFY(gate.shouldAttempt("groq", t0));
    gate.suspend("groq", 30, t0);
    // 29.9 s into a 30 s pause is still blocked, while exactly 30 s lets attempts through, so the
    // end instant itself is not paused.
    QVERIFY(!gate.shouldAttempt("groq", t0 + 29900ms));
    // A pause on one engine key leaves a key differing by one letter untouched.
    QVERIFY(gate.shouldAttempt("grok", t0 + 29900ms));
    QVERIFY(gate.shouldAttempt("groq", t0 + 30s));
    // The expired entry is gone: an earlier time no longer finds a pause.
    QVERIFY(gate.shouldAttempt("groq", t0 + 1s));

    // Fractional seconds are honoured: 0.5 s blocks at 499 ms and releases at 500 ms.
    gate.suspend("grok", 0.5, t0);
    QVERIFY(!gate.shouldAttempt("grok", t0 + 499ms));
    QVERIFY(gate.shouldAttempt("grok", t0 + 500ms));
}

void CleanupQuotaGateTest::notifiesNewAndClearedPausesOnly()
{
    CleanupQuotaGate gate;
    QList<Notice> notices;
    // Captures the list by reference; the gate holds the lambda only while the test runs.
    gate.setOnChange([&](const QString &engine, std::optional<TimePoint> until) { notices.append({engine, until}); });

    gate.clear("groq"); // not paused: nothing to tell
    QVERIFY(notices.isEmpty());

    gate.suspend("groq", 30, t0);
    QCOMPARE(notices, QList<Notice>({{"groq", t0 + 30s}}));

    // Only the first clear of a paused engine notifies; the second finds nothing to lift.
    gate.clear("groq");
    gate.clear("groq");
    QCOMPARE(notices, QList<Notice>({{"groq", t0 + 30s}, {"groq", std::nullopt}}));

    // A silent expiry tells nothing.
    gate.suspend("grok", 10, t0);
    // Reaching the end removes the pause without a callback, so the later clear has nothing to
    // report either.
    QVERIFY(gate.shouldAttempt("grok", t0 + 10s));
    QCOMPARE(notices.size(), 3);
    gate.clear("grok");
    QCOMPARE(notices.size(), 3);
}

void CleanupQuotaGateTest::laterSuspendReplacesEvenALongerPause()
{
    CleanupQuotaGate gate;
    // 3600 s then 10 s: the second call replaces the first rather than keeping the longer one, so
    // the engine is free at t0 + 10 s.
    gate.suspend("groq", 3600, t0);
    gate.suspend("groq", 10, t0);
    QVERIFY(gate.shouldAttempt("groq", t0 + 10s));
}

void CleanupQuotaGateTest::callbackMayCallTheGateAgain()
{
    CleanupQuotaGate gate;
    std::optional<bool> seenFromCallback;
    // The callback queries the gate while suspend is still running; the false result shows the
    // pause is stored before the callback is called.
    gate.setOnChange([&](const QString &engine, std::optional<TimePoint>) {
        seenFromCallback = gate.shouldAttempt(engine, t0);
    });
    gate.suspend("groq", 30, t0);
    QCOMPARE(seenFromCallback, std::optional<bool>(false));
}

void CleanupQuotaGateTest::nowComesFromTheInjectedClock()
{
    TimePoint current = t0;
    // The clock lambda reads current by reference, so advancing it moves now() without sleeping.
    CleanupQuotaGate gate([&current] { return current; });
    QCOMPARE(gate.now(), t0);
    current += 5s;
    QCOMPARE(gate.now(), t0 + 5s);
}

QTEST_GUILESS_MAIN(CleanupQuotaGateTest)
#include "CleanupQuotaGateTest.moc"
