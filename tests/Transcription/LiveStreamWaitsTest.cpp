/*
 * Exercises the two blocking waits of a live speech stream. waitForReady turns ready and failure
 * signals into a connect outcome. waitForEnd polls a caller's length measurement until the server
 * signals done, the text stops growing or a hard limit passes. The mark calls may come before the
 * wait or from another thread while it blocks, and both orders are tested.
 */
#include "Transcription/LiveStreamWaits.h"

#include <QTest>

#include <atomic>
#include <thread>

using namespace murvane;
using namespace std::chrono_literals;
using Connect = LiveStreamWaits::ConnectOutcome::Kind;
using Finish = LiveStreamWaits::FinishOutcome::Kind;

// The outcome kinds and the duration type are registered so they can serve as QTest data columns.
Q_DECLARE_METATYPE(Connect)
Q_DECLARE_METATYPE(Finish)
Q_DECLARE_METATYPE(std::chrono::milliseconds)

class LiveStreamWaitsTest : public QObject {
    Q_OBJECT

private slots:
    // Signals given before the wait starts: the outcome is decided at once, the error first.
    void connectOutcome_data()
    {
        QTest::addColumn<QStringList>("marks");
        QTest::addColumn<Connect>("expected");
        QTest::addColumn<QString>("error");

        // With no mark at all, the 20 ms wait runs out and the error stays a null string.
        QTest::newRow("nothing: times out") << QStringList{} << Connect::timedOut << QString();
        QTest::newRow("ready") << QStringList{"ready"} << Connect::ready << QString();
        QTest::newRow("failed") << QStringList{"failed:refused"} << Connect::failed << "refused";
        // markFailedIfNotReady counts as a failure only while the stream is not yet ready, as the
        // next row shows.
        QTest::newRow("closed before ready") << QStringList{"failedIfNotReady:closed"} << Connect::failed << "closed";
        QTest::newRow("closed after ready is no failure")
            << QStringList{"ready", "failedIfNotReady:closed"} << Connect::ready << QString();
        // markFailed, unlike markFailedIfNotReady, overrides an earlier ready.
        QTest::newRow("error event after ready still wins")
            << QStringList{"ready", "failed:boom"} << Connect::failed << "boom";
    }

    void connectOutcome()
    {
        QFETCH(QStringList, marks);
        QFETCH(Connect, expected);
        QFETCH(QString, error);

        LiveStreamWaits waits;
        for (const QString &mark : marks) {
            const QString name = mark.section(':', 0, 0);
            // section(':', 1) keeps everything after the first colon, and it is empty for a plain
            // "ready".
            const QString reason = mark.section(':', 1);
            if (name == "ready")
                waits.markReady();
            else if (name == "failed")
                waits.markFailed(reason);
            else
                waits.markFailedIfNotReady(reason);
        }
        // All marks are set before the wait, so the short time-out only decides the row with no
        // marks.
        const auto outcome = waits.waitForReady(20ms);
        QCOMPARE(outcome.kind, expected);
        QCOMPARE(outcome.error, error);
    }

    // A signal from another thread ends a long wait at once.
    void connectWakesOnSignal_data()
    {
        QTest::addColumn<bool>("fail");
        QTest::newRow("ready") << false;
        QTest::newRow("closed") << true;
    }

    void connectWakesOnSignal()
    {
        QFETCH(bool, fail);
        LiveStreamWaits waits;
        std::thread signaller([&] {
            std::this_thread::sleep_for(10ms);
            if (fail)
                waits.markFailedIfNotReady("connection closed");
            else
                waits.markReady();
        });
        // The one-hour limit means the test finishes only if the signal from the other thread
        // wakes the wait.
        const auto outcome = waits.waitForReady(1h);
        // The thread captures waits by reference, so it must be joined before waits goes out of
        // scope.
        signaller.join();
        QCOMPARE(outcome.kind, fail ? Connect::failed : Connect::ready);
    }

    // The finish wait polls the text length once per quiet period: it goes on only while the text
    // grows, and the hard limit cuts off text that never stops growing.
    void finishOutcome_data()
    {
        QTest::addColumn<QList<qsizetype>>("lengths"); // successive measurements; the last repeats
        QTest::addColumn<bool>("repeatGrowth");        // keep growing after the list ends
        QTest::addColumn<std::chrono::milliseconds>("hardLimit");
        QTest::addColumn<Finish>("expected");
        QTest::addColumn<qsizetype>("length");
        QTest::addColumn<int>("polls"); // -1: not fixed

        // There is one measurement at the start and one after the first 5 ms quiet period. The two
        // lengths are equal, so the wait ends stalled after 2 polls.
        QTest::newRow("no growth: one quiet period") << QList<qsizetype>{5} << false
                                                     << std::chrono::milliseconds(1h) << Finish::stalled
                                                     << qsizetype(5) << 2;
        // The readings are 5, 7, 9 and then 9 again: two growths and one unchanged reading make 4
        // polls, ending at length 9.
        QTest::newRow("grows twice, then stalls") << QList<qsizetype>{5, 7, 9} << false
                                                  << std::chrono::milliseconds(1h) << Finish::stalled
                                                  << qsizetype(9) << 4;
        // A reading below the previous one also stops the wait, and the reported length is the
        // last reading, 3.
        QTest::newRow("shrinking text counts as stalled") << QList<qsizetype>{5, 3} << false
                                                          << std::chrono::milliseconds(1h) << Finish::stalled
                                                          << qsizetype(3) << 2;
        // Each poll returns one more than the last, so only the 60 ms limit ends the wait. The
        // poll count then depends on timing, hence -1.
        QTest::newRow("always growing: hard limit") << QList<qsizetype>{1} << true
                                                    << std::chrono::milliseconds(60) << Finish::hardLimit
                                                    << qsizetype(-1) << -1;
    }

    void finishOutcome()
    {
        QFETCH(QList<qsizetype>, lengths);
        QFETCH(bool, repeatGrowth);
        QFETCH(std::chrono::milliseconds, hardLimit);
        QFETCH(Finish, expected);
        QFETCH(qsizetype, length);
        QFETCH(int, polls);

        LiveStreamWaits waits;
        int calls = 0;
        const auto measure = [&]() -> qsizetype {
            const int index = calls++;
            if (repeatGrowth)
                return lengths.first() + index;
            // The index is clamped so the list's last length repeats once the list runs out.
            return lengths.at(qMin<qsizetype>(index, lengths.size() - 1));
        };
        const auto outcome = waits.waitForEnd(5ms, hardLimit, measure);
        QCOMPARE(outcome.kind, expected);
        // gaveUp() holds for both stalled and hard-limit endings. It is false for an ended wait,
        // as finishEndsWhenDone shows.
        QVERIFY(outcome.gaveUp());
        if (length >= 0)
            QCOMPARE(outcome.length, length);
        if (polls >= 0)
            QCOMPARE(calls, polls);
        else
            QVERIFY(calls >= 2);
    }

    // The server's end ends the wait without waiting for the quiet period, before or during it.
    void finishEndsWhenDone_data()
    {
        QTest::addColumn<bool>("doneBeforeWait");
        QTest::newRow("done before") << true;
        QTest::newRow("done during") << false;
    }

    void finishEndsWhenDone()
    {
        QFETCH(bool, doneBeforeWait);
        LiveStreamWaits waits;
        if (doneBeforeWait)
            waits.markDone();
        std::thread server([&] {
            if (!doneBeforeWait) {
                std::this_thread::sleep_for(10ms);
                waits.markDone();
            }
        });
        std::atomic<int> calls = 0;
        // With a one-hour quiet period and a two-hour limit, only markDone can end this wait
        // within the test.
        const auto outcome = waits.waitForEnd(1h, 2h, [&] {
            ++calls;
            return qsizetype(4);
        });
        server.join();
        QCOMPARE(outcome.kind, Finish::ended);
        QVERIFY(!outcome.gaveUp());
        QCOMPARE(outcome.length, qsizetype(4));
        // A single call proves that markDone ended the wait without another poll, whether it came
        // before or during the wait.
        QCOMPARE(calls.load(), 1); // only the measurement at the start
        QVERIFY(waits.isDone());
    }
};

QTEST_GUILESS_MAIN(LiveStreamWaitsTest)
#include "LiveStreamWaitsTest.moc"
