// The X server's event times put on our steady clock: the least delay seen lately stands for the
// offset, the server's 32-bit milliseconds wrap without a jump, and clocks that jumped are caught.
// A remote server's clock may step or drift: no key is then placed before the connection was last
// seen empty, which is how late its read can have been.
#include "Platform/X11/X11ServerClock.h"

#include <QTest>

#include <functional>
#include <vector>

using namespace murvane;
using namespace std::chrono;

namespace {

struct Read {
    std::uint32_t serverMs;
    qint64 readMs; // on our clock
    qint64 expectedMs;
};

steady_clock::time_point at(qint64 ms)
{
    return steady_clock::time_point(milliseconds(ms));
}

} // namespace

Q_DECLARE_METATYPE(std::vector<Read>)
// The server's clock, in ms, at a moment of ours (ms).
using ServerClock = std::function<std::uint32_t(qint64)>;
Q_DECLARE_METATYPE(ServerClock)

class X11ServerClockTest : public QObject {
    Q_OBJECT

private slots:
    void mapsServerTimes_data()
    {
        QTest::addColumn<std::vector<Read>>("reads");
        // Our clock runs 1,000,000 ms ahead of the server's in every row.
        QTest::newRow("read at once: its own time")
            << std::vector<Read>{{5000, 1'005'000, 1'005'000}, {6000, 1'006'000, 1'006'000}};
        QTest::newRow("a release read 6.7 s late keeps its time")
            << std::vector<Read>{{5000, 1'005'002, 1'005'002}, {14300, 1'021'000, 1'014'302}};
        QTest::newRow("a smaller delay later corrects the estimate")
            << std::vector<Read>{{5000, 1'005'400, 1'005'400}, {6000, 1'006'010, 1'006'010}, {7000, 1'007'500, 1'007'010}};
        QTest::newRow("the server's clock wraps at 2^32 ms")
            << std::vector<Read>{{4294967000u, 4'295'967'000, 4'295'967'000}, {704, 4'295'968'000, 4'295'968'000},
                                 {1704, 4'295'969'500, 4'295'969'000}};
        QTest::newRow("an event older than the last maps earlier")
            << std::vector<Read>{{5000, 1'005'000, 1'005'000}, {4000, 1'005'100, 1'004'000}, {6000, 1'005'050, 1'005'050}};
        QTest::newRow("clocks that jumped start the estimate again")
            << std::vector<Read>{{5000, 1'005'000, 1'005'000}, {9000, 2'000'000, 2'000'000}, {10000, 2'001'000, 2'001'000}};
    }

    // Keys every half second for two minutes (two days for the drift), most read within a
    // millisecond by a reader that waited for them, every seventh 3 s late by one that got busy
    // 200 ms before it happened. `settledAfterMs`: from then on every key is placed within 5 ms.
    void noKeyBeforeItsTimeByMoreThanItsLateness_data()
    {
        QTest::addColumn<ServerClock>("server");
        QTest::addColumn<qint64>("spanMs");
        QTest::addColumn<qint64>("settledAfterMs");
        constexpr qint64 step = 60'000; // when a clock steps
        const qint64 window = 2 * X11ServerClock::window.count();
        QTest::newRow("the same clock") << ServerClock([](qint64 t) { return std::uint32_t(t - 7'000); }) << 120'000ll
                                        << 0ll;
        QTest::newRow("the server's clock steps back 10 s")
            << ServerClock([](qint64 t) { return std::uint32_t(t < step ? t : t - 10'000); }) << 120'000ll
            << step + window;
        QTest::newRow("the server's clock jumps forward 10 s")
            << ServerClock([](qint64 t) { return std::uint32_t(t < step ? t : t + 10'000); }) << 120'000ll << 0ll;
        QTest::newRow("the server's clock runs 100 ppm slow for two days")
            << ServerClock([](qint64 t) { return std::uint32_t(t - t / 10'000); }) << 2 * 86'400'000ll << 0ll;
        QTest::newRow("the server's clock runs 100 ppm fast for two days")
            << ServerClock([](qint64 t) { return std::uint32_t(t + t / 10'000); }) << 2 * 86'400'000ll << 0ll;
        QTest::newRow("the server's clock wraps at 2^32 ms")
            << ServerClock([](qint64 t) { return std::uint32_t(4'294'937'296ll + t); }) << 120'000ll << 0ll;
    }

    void noKeyBeforeItsTimeByMoreThanItsLateness()
    {
        QFETCH(ServerClock, server);
        QFETCH(qint64, spanMs);
        QFETCH(qint64, settledAfterMs);
        constexpr qint64 start = 5'000'000; // our clock when the first key moves
        X11ServerClock clock;
        const qint64 every = spanMs > 1'000'000 ? 10'000 : 500;
        for (qint64 t = 0, n = 0; t <= spanMs; t += every, ++n) {
            const bool late = n % 7 == 6;
            const qint64 read = t + (late ? 3'000 : 1);
            const qint64 emptyAt = t - (late ? 200 : 1);
            const qint64 mapped = duration_cast<milliseconds>(
                                      clock.map(server(t), at(start + read), at(start + emptyAt)).time_since_epoch())
                                      .count()
                - start;
            QVERIFY2(mapped >= emptyAt && mapped <= read,
                     qPrintable(QStringLiteral("key at %1 ms mapped to %2 ms (read %3, seen empty %4)")
                                    .arg(t).arg(mapped).arg(read).arg(emptyAt)));
            if (t >= settledAfterMs)
                QVERIFY2(std::abs(mapped - t) <= 5,
                         qPrintable(QStringLiteral("key at %1 ms mapped to %2 ms").arg(t).arg(mapped)));
        }
    }

    void mapsServerTimes()
    {
        QFETCH(std::vector<Read>, reads);
        X11ServerClock clock;
        for (const Read &read : reads) {
            const qint64 mapped =
                duration_cast<milliseconds>(clock.map(read.serverMs, at(read.readMs)).time_since_epoch()).count();
            QCOMPARE(mapped, read.expectedMs);
        }
    }
};

QTEST_GUILESS_MAIN(X11ServerClockTest)
#include "X11ServerClockTest.moc"
