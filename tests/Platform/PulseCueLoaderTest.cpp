/*
 * Checks that PulseCueLoader refuses files it cannot play with a fixed error text, and that a
 * SoundPlayer built on it logs one failure per bundled cue and still accepts play calls.
 * initTestCase points PULSE_SERVER at a socket path inside the temporary home that nothing listens
 * on. Any file that passes the format check then meets the missing output. The data-driven test
 * writes each sample into that home before loading it, so every row fails with the reason given in
 * its error column.
 */
#include "Audio/AudioFormat.h"
#include "Audio/SoundPlayer.h"
#include "Platform/Audio/PulseCueLoader.h"
#include "Support/Log.h"
#include "testlib/RecordingLogSink.h"
#include "testlib/TempHome.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace murvane;

// Runs against a sound server that does not exist, as on a desktop without sound.
class PulseCueLoaderTest : public QObject {
    Q_OBJECT

    test::TempHome m_home;

    // Returns the path even when the file could not be opened, so the loader then meets a missing
    // or empty file instead of the test stopping here.
    QString write(const QString &name, const QByteArray &contents)
    {
        const QString path = m_home.path() + QLatin1Char('/') + name;
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(contents);
        return path;
    }

private slots:
    void initTestCase()
    {
        // Before anything touches Qt Multimedia: it picks its server once.
        qputenv("PULSE_SERVER", ("unix:" + m_home.path() + "/no-server/native").toLocal8Bit());
    }

    void refusesWhatItCannotPlay_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("error");
        // A WAV holding 3200 zero bytes of samples is the good file; the other rows are cut or
        // altered copies of it.
        const QByteArray wav = AudioFormat::wavFile(QByteArray(3200, '\0'));
        QTest::newRow("not a WAV at all") << "text.wav" << QByteArray("hello, not a sound") << "not a PCM WAV file";
        QTest::newRow("header without samples") << "empty.wav" << AudioFormat::wavFile({}) << "not a PCM WAV file";
        QByteArray compressed = wav;
        compressed[20] = 0x55; // MP3 inside a RIFF wrapper
        QTest::newRow("compressed") << "mp3.wav" << compressed << "not a PCM WAV file";
        // Thirty bytes end before the header is complete, so no sample data follows.
        QTest::newRow("cut short") << "cut.wav" << wav.left(30) << "not a PCM WAV file";
        QTest::newRow("a good file, but no sound output") << "good.wav" << wav << "no audio output device";
    }

    void refusesWhatItCannotPlay()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, contents);
        QFETCH(QString, error);
        // hasValue being false means the load returned an error, whose text must match the row
        // exactly.
        auto loaded = PulseCueLoader().load(write(name, contents));
        QVERIFY(!loaded.hasValue());
        QCOMPARE(loaded.error(), error);
    }

    void bundledCuesFailSoftlyWithoutSoundOutput()
    {
        auto log = std::make_shared<test::RecordingLogSink>();
        Log::setSystemSink(log);
        // Resolves the source tree's sound folder relative to the test data path, so the bundled
        // cue files themselves are loaded.
        const QString bundled = QDir(test::testDataPath(QStringLiteral("../../resources/sounds"))).absolutePath();
        SoundPlayer player(std::make_shared<PulseCueLoader>(), bundled);
        // The sink is removed right after construction, so only what the SoundPlayer constructor
        // logged is recorded.
        Log::setSystemSink(nullptr);

        QStringList lines;
        for (const auto &entry : log->entriesIn(QStringLiteral("SoundPlayer")))
            lines.append(entry.message);
        // The bundled files pass the format check; only the missing output stops them.
        QCOMPARE(lines, (QStringList{"failed to load start.wav: no audio output device",
                                     "failed to load stop.wav: no audio output device"}));
        player.playStart(); // nothing to play, nothing breaks
        player.playStop();
    }
};

QTEST_GUILESS_MAIN(PulseCueLoaderTest)
#include "PulseCueLoaderTest.moc"
