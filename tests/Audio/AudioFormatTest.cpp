/*
 * Checks that AudioFormat produces a 44-byte WAV header for 16 kHz mono 16-bit PCM. The test also
 * checks that the header's two size fields follow the PCM byte count, clamped rather than wrapped,
 * and that wavFile is that header followed by the PCM bytes.
 */
#include "Audio/AudioFormat.h"

#include <QTest>
#include <QtEndian>

using namespace murvane;

class AudioFormatTest : public QObject {
    Q_OBJECT

private slots:
    void emptyTakeIsTheBareCanonicalHeader()
    {
        const QByteArray expected = QByteArray::fromHex("52494646" "24000000" "57415645" // RIFF, 36, WAVE
                                                        "666d7420" "10000000" "0100" "0100" // fmt , 16, PCM, mono
                                                        "803e0000" "007d0000" "0200" "1000" // 16000, 32000, 2, 16
                                                        "64617461" "00000000");             // data, 0
        // An empty PCM buffer and a zero count must give the same bytes, so wavFile takes its
        // header from the PCM length alone.
        QCOMPARE(AudioFormat::wavFile({}), expected);
        QCOMPARE(AudioFormat::wavHeader(0), expected);
    }

    void sizeFieldsFollowThePcmCount_data()
    {
        QTest::addColumn<qint64>("pcmBytes");
        QTest::addColumn<quint32>("chunkSize");
        QTest::addColumn<quint32>("dataSize");
        // The chunk size is the PCM count plus 36, so 32000 gives 32036 and 2 gives 38.
        QTest::newRow("one second") << qint64(32000) << quint32(32036) << quint32(32000);
        QTest::newRow("one sample") << qint64(2) << quint32(38) << quint32(2);
        QTest::newRow("largest that fits") << qint64(4294967258) << quint32(4294967294u) << quint32(4294967258u);
        // Past the 32-bit limit the fields stay at the largest count instead of wrapping round.
        QTest::newRow("beyond 32 bits") << qint64(5000000000) << quint32(4294967294u) << quint32(4294967258u);
    }

    void sizeFieldsFollowThePcmCount()
    {
        QFETCH(qint64, pcmBytes);
        QFETCH(quint32, chunkSize);
        QFETCH(quint32, dataSize);
        const QByteArray header = AudioFormat::wavHeader(pcmBytes);
        // The header length stays 44 whatever the count. The RIFF chunk size is read at offset 4
        // and the data size at offset 40.
        QCOMPARE(header.size(), 44);
        QCOMPARE(qFromLittleEndian<quint32>(header.constData() + 4), chunkSize);
        QCOMPARE(qFromLittleEndian<quint32>(header.constData() + 40), dataSize);
        // Everything else is fixed.
        QCOMPARE(header.mid(8, 32), AudioFormat::wavHeader(0).mid(8, 32));
    }

    void pcmFollowsTheHeaderUnchanged()
    {
        QByteArray pcm(32000, '\0');
        for (int i = 0; i < pcm.size(); ++i)
            pcm[i] = char(i * 7);
        const QByteArray file = AudioFormat::wavFile(pcm);
        QCOMPARE(file.size(), 44 + 32000);
        QCOMPARE(file.left(44), AudioFormat::wavHeader(32000));
        QCOMPARE(file.mid(44), pcm);
    }
};

QTEST_GUILESS_MAIN(AudioFormatTest)
#include "AudioFormatTest.moc"
