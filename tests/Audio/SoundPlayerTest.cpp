/*
 * Checks the sound player against a fake cue loader instead of real audio. Each test writes short
 * WAV files into a folder of its own under a temporary home and builds a player over that folder.
 * It then checks which paths the loader was asked for, how often each cue was started, and which
 * errors reached the recording log sink. The sink is installed once for the whole case and cleared
 * in init, so each test sees only the lines its own player logged.
 */
#include "Audio/AudioFormat.h"
#include "Audio/SoundPlayer.h"
#include "Support/Log.h"
#include "testlib/RecordingLogSink.h"
#include "testlib/TempHome.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace murvane;

namespace {

// Loads every file it is given, except those listed in `failures` (path → reason), and counts
// how often each cue is started.
class FakeCueLoader final : public SoundCueLoader {
public:
    // Keyed by full path. A path listed here makes load return the stored reason as a Failure and
    // never adds it to loaded or plays.
    QHash<QString, QString> failures;
    // Start counts per full path. Each Cue holds a reference to its path's counter and increments
    // it on every playFromStart.
    QHash<QString, int> plays;
    // Paths that loaded successfully, in the order load was called; the first test expects
    // start.wav before stop.wav.
    QStringList loaded;

    Result<std::unique_ptr<SoundCue>, QString> load(const QString &filePath) override
    {
        if (failures.contains(filePath))
            return Failure{failures.value(filePath)};
        loaded.append(filePath);
        // plays[filePath] creates a zero counter on first use, so a cue that loaded but never
        // played still reads 0.
        return std::unique_ptr<SoundCue>(new Cue(plays[filePath]));
    }

private:
    class Cue final : public SoundCue {
    public:
        explicit Cue(int &plays) : m_plays(plays) {}
        void playFromStart() override { ++m_plays; }

    private:
        int &m_plays;
    };
};

} // namespace

class SoundPlayerTest : public QObject {
    Q_OBJECT

    test::TempHome m_home;
    std::shared_ptr<test::RecordingLogSink> m_log = std::make_shared<test::RecordingLogSink>();
    QString m_folder;

    // Keeps only error-level messages with the Trellisan subsystem from the entries the sink files
    // under SoundPlayer. Other levels and subsystems are dropped, so an empty result means the
    // player logged no error.
    QStringList playerErrors() const
    {
        QStringList lines;
        for (const auto &entry : m_log->entriesIn(QStringLiteral("SoundPlayer"))) {
            if (entry.subsystem == QLatin1String("Trellisan") && entry.level == SystemLogLevel::error)
                lines.append(entry.message);
        }
        return lines;
    }

    void writeCue(const QString &name)
    {
        QFile file(m_folder + QLatin1Char('/') + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 3200 zero bytes wrapped as a WAV file give the player a real file to find; the fake
        // loader never reads its contents.
        file.write(AudioFormat::wavFile(QByteArray(3200, '\0')));
    }

private slots:
    void initTestCase() { Log::setSystemSink(m_log); }
    void cleanupTestCase() { Log::setSystemSink(nullptr); }

    void init()
    {
        // One folder per test function name, so files written by an earlier test never show up in
        // a later one.
        m_folder = m_home.path() + QStringLiteral("/sounds-") + QString::fromLatin1(QTest::currentTestFunction());
        QVERIFY(QDir().mkpath(m_folder));
        m_log->clear();
    }

    void playsEachCueFromTheStartEveryTake()
    {
        writeCue(QStringLiteral("start.wav"));
        writeCue(QStringLiteral("stop.wav"));
        auto loader = std::make_shared<FakeCueLoader>();
        SoundPlayer player(loader, m_folder);
        QCOMPARE(loader->loaded, (QStringList{m_folder + "/start.wav", m_folder + "/stop.wav"}));

        for (int take = 0; take < 2; ++take) {
            player.playStart();
            player.playStop();
        }
        QCOMPARE(loader->plays.value(m_folder + "/start.wav"), 2);
        QCOMPARE(loader->plays.value(m_folder + "/stop.wav"), 2);

        // Once disabled, both play calls must leave the counts at 2.
        player.setEnabled(false);
        player.playStart();
        player.playStop();
        QCOMPARE(loader->plays.value(m_folder + "/start.wav"), 2);
        QCOMPARE(loader->plays.value(m_folder + "/stop.wav"), 2);
        QVERIFY(playerErrors().isEmpty());
    }

    void missingStopSoundSkipsOnlyThatCue()
    {
        writeCue(QStringLiteral("start.wav"));
        auto loader = std::make_shared<FakeCueLoader>();
        SoundPlayer player(loader, m_folder);
        // Only stop.wav is absent, so exactly one error is expected, and the start cue still loads
        // and plays.
        QCOMPARE(playerErrors(), QStringList{"missing sound resource stop.wav"});
        QVERIFY(player.hasStartCue());
        QVERIFY(!player.hasStopCue());
        player.playStart();
        player.playStop(); // silently nothing
        QCOMPARE(loader->plays.value(m_folder + "/start.wav"), 1);
    }

    void unloadableSoundIsLoggedAndSkipped()
    {
        writeCue(QStringLiteral("start.wav"));
        writeCue(QStringLiteral("stop.wav"));
        auto loader = std::make_shared<FakeCueLoader>();
        // start.wav exists on disk but its load fails, which must be logged with the loader's
        // reason and leave only the stop cue.
        loader->failures.insert(m_folder + "/start.wav", QStringLiteral("no audio output device"));
        SoundPlayer player(loader, m_folder);
        QCOMPARE(playerErrors(), QStringList{"failed to load start.wav: no audio output device"});
        QVERIFY(!player.hasStartCue());
        QVERIFY(player.hasStopCue());
    }
};

QTEST_GUILESS_MAIN(SoundPlayerTest)
#include "SoundPlayerTest.moc"
