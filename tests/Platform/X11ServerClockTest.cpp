// The X server's event times put on our steady clock: the least delay seen stands for the offset,
// the server's 32-bit milliseconds wrap without a jump, and clocks that jumped are caught.
#include "Platform/X11/X11ServerClock.h"

#include <QTest>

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
