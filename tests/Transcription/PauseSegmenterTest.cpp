/*
 * Tests the segmenter that cuts a stream of audio chunks into segments at pauses or at a maximum
 * length, and its RMS helpers for little-endian 16-bit samples. The cut cases feed chunks at a
 * loud or quiet level and record each returned cut's index and byte range. The expected offsets
 * show a rate of 32,000 bytes per second and a cut at 20 s when there is no pause. They also show
 * that a 0.7 s pause cuts once the segment is at least 5 s long.
 */
#include "Transcription/PauseSegmenter.h"

#include <QTest>
#include <QtEndian>

#include <cmath>

using namespace murvane;

namespace {

// One stretch of input: how long it lasts and whether its chunks are fed at the loud or the quiet
// level.
struct Phase {
    double seconds;
    bool loud;
};

// Samples as little-endian s16 bytes.
QByteArray pcm(std::initializer_list<qint16> samples)
{
    // Each sample takes two bytes, and the loop writes every byte, so the buffer may start
    // uninitialized.
    QByteArray bytes(qsizetype(samples.size()) * 2, Qt::Uninitialized);
    qsizetype at = 0;
    for (qint16 sample : samples) {
        qToLittleEndian(sample, bytes.data() + at);
        at += 2;
    }
    return bytes;
}

// Returns count copies of one sample, which is 2 × count bytes.
QByteArray constant(qint16 sample, qsizetype count)
{
    QByteArray bytes;
    for (qsizetype i = 0; i < count; ++i)
        bytes += pcm({sample});
    return bytes;
}

} // namespace

Q_DECLARE_METATYPE(QList<Phase>)

class PauseSegmenterTest : public QObject {
    Q_OBJECT

private slots:
    // Feeds the phases in chunks of `chunkBytes` and lists the cuts as "index:start-end".
    void cuts_data()
    {
        QTest::addColumn<QList<Phase>>("phases");
        QTest::addColumn<int>("chunkBytes");
        QTest::addColumn<QStringList>("cuts");
        // 640 bytes make 20 ms at 32,000 bytes per second.
        const int chunk20ms = 640;
        // Quiet alone never triggers a cut, however long it runs.
        QTest::newRow("only quiet") << QList<Phase>{{60, false}} << chunk20ms << QStringList{};
        // The segment is already past 20 s when its first loud chunk arrives.
        QTest::newRow("30 s quiet, then one loud chunk")
            << QList<Phase>{{30, false}, {0.02, true}, {10, false}} << chunk20ms << QStringList{"0:0-960640"};
        // A 1.9 s pause after 3 s of speech leaves the segment at 4.9 s, under 5 s, so nothing is
        // cut.
        QTest::newRow("3 s speech, 1.9 s pause") << QList<Phase>{{3, true}, {1.9, false}} << chunk20ms
                                                 << QStringList{};
        // The pause is long enough from the start; the cut waits for the segment to reach 5 s.
        QTest::newRow("3 s speech, pause reaching 5 s") << QList<Phase>{{3, true}, {3, false}} << chunk20ms
                                                        << QStringList{"0:0-160000"};
        QTest::newRow("speech resets the pause") << QList<Phase>{{3, true}, {1.9, false}, {3, true}, {0.68, false}}
                                                 << chunk20ms << QStringList{};
        // 3 + 1.9 + 3 + 0.7 s is 8.6 s, or 275,200 bytes. The 0.68 s pause in the previous row
        // falls just short of the pause length.
        QTest::newRow("pause reaching 0.7 s after speech resumed")
            << QList<Phase>{{3, true}, {1.9, false}, {3, true}, {0.7, false}} << chunk20ms
            << QStringList{"0:0-275200"};
        // The trailing pause belongs to the segment; quiet after the cut never cuts on its own.
        QTest::newRow("6 s speech, then quiet") << QList<Phase>{{6, true}, {5, false}} << chunk20ms
                                                << QStringList{"0:0-214400"};
        // Cuts come at 20 s and 40 s, 640,000 bytes apart. The last 5 s stay uncut because the
        // segmenter never ends a segment on its own.
        QTest::newRow("continuous speech") << QList<Phase>{{45, true}} << chunk20ms
                                           << QStringList{"0:0-640000", "1:640000-1280000"};
        QTest::newRow("continuous speech, chunks not dividing 20 s")
            << QList<Phase>{{45, true}} << 3000 << QStringList{"0:0-642000", "1:642000-1284000"};
        QTest::newRow("pause cut, then maximum cut")
            << QList<Phase>{{6, true}, {0.7, false}, {25, true}} << chunk20ms
            << QStringList{"0:0-214400", "1:214400-854400"};
    }
    void cuts()
    {
        QFETCH(QList<Phase>, phases);
        QFETCH(int, chunkBytes);
        QFETCH(QStringList, cuts);
        PauseSegmenter segmenter;
        QStringList seen;
        for (const Phase &phase : phases) {
            // Rounding keeps a product such as 0.7 s × bytesPerSecond / 640 = 35 chunks from
            // losing one chunk to floating-point error.
            const qint64 chunks = std::llround(phase.seconds * PauseSegmenter::bytesPerSecond / chunkBytes);
            for (qint64 i = 0; i < chunks; ++i) {
                if (const auto cut = segmenter.ingest(chunkBytes, phase.loud ? 0.1f : 0.001f))
                    seen.append(QStringLiteral("%1:%2-%3").arg(cut->index).arg(cut->startByte).arg(cut->endByte));
            }
        }
        QCOMPARE(seen, cuts);
    }

    void rms_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<float>("expected");
        QTest::newRow("empty") << QByteArray() << 0.0f;
        // A lone byte holds no whole sample, so the result is zero.
        QTest::newRow("one byte") << QByteArray(1, '\x7f') << 0.0f;
        QTest::newRow("silence") << constant(0, 160) << 0.0f;
        // Samples are scaled by 32,768, so 16,384 gives 0.5 and -32,768 gives exactly 1.0.
        QTest::newRow("all 16384") << constant(16384, 160) << 0.5f;
        QTest::newRow("all -32768") << constant(-32768, 160) << 1.0f;
        QTest::newRow("odd trailing byte ignored") << pcm({16384, -16384}) + QByteArray(1, '\x7f') << 0.5f;
        QTest::newRow("little-endian bytes") << QByteArray("\x00\x40", 2) << 0.5f;
        // The scaled squares 0 and 0.25 average to 0.125, whose square root is the expected value.
        QTest::newRow("mixed") << pcm({0, 16384}) << float(std::sqrt(0.125));
    }
    void rms()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(float, expected);
        QCOMPARE(PauseSegmenter::rms(bytes), expected);
    }

    void maxWindowRMS_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<float>("expected");
        QTest::newRow("empty") << QByteArray() << 0.0f;
        // 1,600 samples (3,200 bytes) form one window, and the stray byte after it does not lower
        // the result.
        QTest::newRow("loud window, then one stray byte") << constant(16384, 1600) + QByteArray(1, '\x7f') << 0.5f;
        QTest::newRow("quiet window, then a loud one") << constant(0, 1600) + constant(16384, 1600) << 0.5f;
        // 8,000 quiet samples fill exactly five windows, so the burst fills the sixth window by
        // itself.
        QTest::newRow("short loud burst in a long quiet buffer")
            << constant(0, 8000) + constant(16384, 1600) + constant(0, 8000) << 0.5f;
        // 1,600 loud bytes straddle a window boundary: half in each window, a quarter of its samples.
        QTest::newRow("burst across a window boundary")
            << constant(0, 1200) + constant(16384, 800) + constant(0, 1200) << 0.25f;
    }
    void maxWindowRMS()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(float, expected);
        QCOMPARE(PauseSegmenter::maxWindowRMS(bytes), expected);
    }
};

QTEST_GUILESS_MAIN(PauseSegmenterTest)
#include "PauseSegmenterTest.moc"
