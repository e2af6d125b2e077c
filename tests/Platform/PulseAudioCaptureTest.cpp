/*
 * Checks audio capture and device listing through Qt against a private PulseAudio server. A
 * listing shared by every test feeds AudioInputDevices, the change observers and each recorder.
 * The tests check that the device list hides monitor sources and keeps its ids, that an observer
 * reports sources coming and going only while it exists, and that speech from espeak-ng played
 * into the virtual microphone records as quiet followed by voice. They also check that the start
 * cue on the default output is heard through capture, and that with only a monitor left no take
 * starts. The whole case skips when espeak-ng or the server is missing.
 */
#include "Audio/AudioDeviceChangeObserver.h"
#include "Audio/AudioFormat.h"
#include "Audio/AudioInputDevices.h"
#include "Audio/AudioRecorder.h"
#include "Audio/SoundPlayer.h"
#include "Platform/Audio/QtAudioCaptureSource.h"
#include "Platform/Audio/QtAudioDeviceListing.h"
#include "Platform/Audio/PulseCueLoader.h"
#include "Support/Log.h"
#include "testlib/PrivatePulseServer.h"
#include "testlib/RecordingLogSink.h"
#include "testlib/TempHome.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QtEndian>

#include <atomic>
#include <cmath>

using namespace murvane;

namespace {

// RMS of each 100 ms of take audio, samples scaled to -1…1.
QList<double> windowLevels(const QByteArray &pcm)
{
    // One window is a tenth of the sample rate in samples, so 100 ms of audio.
    constexpr int window = AudioFormat::sampleRate / 10;
    QList<double> levels;
    // Samples are read as two-byte s16 values, one channel. A trailing part shorter than a window,
    // or an odd last byte, yields no level: 2.5 windows of data give two levels.
    const auto samples = pcm.size() / 2;
    for (qsizetype start = 0; start + window <= samples; start += window) {
        double sum = 0;
        for (qsizetype i = start; i < start + window; ++i) {
            // Dividing by 32768 maps the most negative sample to exactly -1.
            const double value = qFromLittleEndian<qint16>(pcm.constData() + i * 2) / 32768.0;
            sum += value * value;
        }
        // The square root of the mean square: silence gives 0 and a full-scale square wave gives
        // 1.
        levels.append(std::sqrt(sum / window));
    }
    return levels;
}

// The loudest 100 ms window. It is 0 for a buffer shorter than one window.
double peakLevel(const QByteArray &pcm)
{
    double peak = 0;
    for (const double level : windowLevels(pcm))
        peak = std::max(peak, level);
    return peak;
}

// Windows below this level count as quiet. Speech must peak at four times it, 0.048.
constexpr double voiceLevel = 0.012;

QStringList uids(const QList<AudioInputDevice> &devices)
{
    QStringList result;
    for (const auto &device : devices)
        result.append(device.uid);
    return result;
}

} // namespace

class PulseAudioCaptureTest : public QObject {
    Q_OBJECT

    test::TempHome m_home;
    std::shared_ptr<test::RecordingLogSink> m_log = std::make_shared<test::RecordingLogSink>();
    std::unique_ptr<test::PrivatePulseServer> m_server;
    std::shared_ptr<QtAudioDeviceListing> m_listing;
    QString m_speech;

    // Pinning the server's virtual microphone keeps each take off whatever source is the default.
    std::unique_ptr<AudioRecorder> makeRecorder()
    {
        auto recorder = std::make_unique<AudioRecorder>(AudioInputDevices(m_listing),
                                                        std::make_shared<QtAudioCaptureSource>());
        // The pin is the microphone's name, which the listing reports as the device uid.
        recorder->setPinnedInputDeviceUID(test::PrivatePulseServer::microphoneName);
        return recorder;
    }

    // Collects the messages of the "audio" log category. init clears the log, so only the current
    // test's lines are included.
    QStringList audioLines() const
    {
        QStringList lines;
        for (const auto &entry : m_log->entriesIn(QStringLiteral("audio")))
            lines.append(entry.message);
        return lines;
    }

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("espeak-ng")).isEmpty())
            QSKIP("espeak-ng is not installed");
        m_server = std::make_unique<test::PrivatePulseServer>();
        // start() returns an error text on failure, and the test case is then skipped rather than
        // failed.
        if (const auto error = m_server->start())
            QSKIP(qPrintable(QStringLiteral("no PulseAudio server for this test: ") + *error));

        m_speech = m_home.path() + QStringLiteral("/speech.wav");
        QCOMPARE(QProcess::execute(QStringLiteral("espeak-ng"),
                                   {"-w", m_speech, "Testing the microphone. One, two, three."}),
                 0);
        Log::setSystemSink(m_log);
        // Made after the server has started and shared by all tests, so observers and device lists
        // read the same listing.
        m_listing = std::make_shared<QtAudioDeviceListing>(nullptr, std::chrono::milliseconds(100));
    }

    void cleanupTestCase()
    {
        // The sink is detached and the listing released before the server it lists is stopped.
        Log::setSystemSink(nullptr);
        m_listing.reset();
        m_server.reset();
    }

    void init() { m_log->clear(); }

    void listsTheVirtualMicrophoneButNoMonitor()
    {
        const AudioInputDevices devices(m_listing);
        const QList<AudioInputDevice> available = devices.available();
        QVERIFY2(uids(available).contains(test::PrivatePulseServer::microphoneName), qPrintable(uids(available).join(' ')));
        for (const auto &device : available) {
            QVERIFY2(!device.uid.endsWith(QLatin1String(".monitor")), qPrintable(device.uid));
            QVERIFY(device.id != 0);
            QVERIFY(!device.name.isEmpty());
        }
        // A second listing must compare equal to the first, which means the same ids, names and
        // order.
        QCOMPARE(devices.available(), available); // ids stay the same from one listing to the next
    }

    void observerHearsAMicrophoneComeAndGo()
    {
        const AudioInputDevices devices(m_listing);
        int calls = 0;
        int witnessCalls = 0;
        // The witness stays alive throughout. Its count shows the unload reached the listing, so
        // the destroyed observer's unchanged count proves it was silenced, not that nothing
        // changed.
        AudioDeviceChangeObserver witness(m_listing, [&] { ++witnessCalls; });
        auto observer = std::make_unique<AudioDeviceChangeObserver>(m_listing, [&] { ++calls; });

        // Remaps the sink's monitor into a new source named spare_mic. pactl prints the new
        // module's index, which is used to unload it.
        const auto module = m_server->pactl({"load-module", "module-remap-source",
                                             "master=" + test::PrivatePulseServer::sinkName + ".monitor",
                                             "source_name=spare_mic"});
        QVERIFY(module);
        QTRY_VERIFY(calls > 0);
        QTRY_VERIFY(uids(devices.available()).contains("spare_mic"));

        // Once the observer is destroyed, its callback, which captures calls by reference, must
        // not run again.
        observer.reset();
        const int callsBefore = calls;
        const int witnessBefore = witnessCalls;
        QVERIFY(m_server->pactl({"unload-module", module->trimmed()}));
        QTRY_VERIFY(witnessCalls > witnessBefore);
        QTRY_VERIFY(!uids(devices.available()).contains("spare_mic"));
        QCOMPARE(calls, callsBefore);
    }

    void recordsSpeechFromTheVirtualMicrophone()
    {
        auto recorder = makeRecorder();
        // Counted atomically, as the chunk callback need not run on the test's thread.
        std::atomic<int> chunks = 0;
        float loudest = 0;
        recorder->setOnPCMChunk([&](const QByteArray &) { ++chunks; });
        connect(recorder.get(), &AudioRecorder::onLevel, this, [&](float level) { loudest = std::max(loudest, level); });
        QSignalSpy finished(recorder.get(), &AudioRecorder::takeFinished);

        QSignalSpy failed(recorder.get(), &AudioRecorder::startFailed);
        recorder->start();
        QVERIFY(recorder->isRecording());
        // Some quiet before the speech, to tell speech from a noisy or broken capture.
        QTRY_VERIFY(recorder->pcmBuffer().size() >= AudioFormat::bytesPerSecond * 3 / 10);
        // Playback starts only once 0.3 s of quiet has been buffered.
        QVERIFY(m_server->playIntoMicrophone(m_speech));
        const qint64 speechBytes = QFileInfo(m_speech).size(); // 22,050 Hz s16: about 1.45 × our rate
        // Half the file's bytes is about 0.73 of the speech's length at our rate. For example, a 2
        // s utterance is 88,200 bytes, and half of that, 44,100 bytes, is about 1.45 s at our
        // rate.
        QTRY_VERIFY_WITH_TIMEOUT(recorder->pcmBuffer().size() >= AudioFormat::bytesPerSecond * 3 / 10 + speechBytes / 2,
                                 10000);
        recorder->stop();
        // takeFinished carries the finished take as its first argument. stop() alone doesn't wait
        // for it.
        QVERIFY(finished.wait(5000));
        QVERIFY(failed.isEmpty());

        const QByteArray take = finished.first().first().toByteArray();
        QVERIFY(take.size() >= AudioFormat::bytesPerSecond * 3 / 10 + speechBytes / 2);
        const QList<double> levels = windowLevels(take);
        // The first two windows, 0 to 200 ms, fall inside the 300 ms recorded before the speech
        // was played.
        QVERIFY2(levels.value(0) < voiceLevel && levels.value(1) < voiceLevel,
                 qPrintable(QStringLiteral("quiet start %1 %2").arg(levels.value(0)).arg(levels.value(1))));
        QVERIFY2(peakLevel(take) >= voiceLevel * 4, qPrintable(QString::number(peakLevel(take))));
        QVERIFY(chunks > 0);
        QVERIFY(loudest > 0);

        const QStringList lines = audioLines();
        // Either the exact pinned line or any "mic: pinned" line is accepted.
        QVERIFY2(lines.contains(QStringLiteral("mic: pinned ") + recorder->pinnedInputDeviceUID().value())
                     || !lines.filter(QStringLiteral("mic: pinned ")).isEmpty(),
                 qPrintable(lines.join('\n')));
        QVERIFY(lines.filter(QStringLiteral("NOT connected")).isEmpty());
        const QStringList formats = lines.filter(QStringLiteral("input format: "));
        // Exactly one input format line per take.
        QCOMPARE(formats.size(), 1);
        QVERIFY2(formats.first().contains(QLatin1String("Hz ch=1 interleaved=yes common=float32")), qPrintable(formats.first()));
    }

    void startCueIsHeardOnTheDefaultOutput()
    {
        const QString bundled = QDir(test::testDataPath(QStringLiteral("../../resources/sounds"))).absolutePath();
        SoundPlayer player(std::make_shared<PulseCueLoader>(), bundled);
        QVERIFY(player.hasStartCue());
        QVERIFY(player.hasStopCue());

        auto recorder = makeRecorder();
        recorder->start();
        // After 200 ms of capture the level must still be quiet, so a later rise can only come
        // from the cue.
        QTRY_VERIFY(recorder->pcmBuffer().size() >= AudioFormat::bytesPerSecond / 5);
        QVERIFY(peakLevel(recorder->pcmBuffer()) < voiceLevel);
        player.playStart();
        QTRY_VERIFY_WITH_TIMEOUT(peakLevel(recorder->pcmBuffer()) >= voiceLevel, 5000);
        recorder->stop();
    }

    // Last: it takes the virtual microphone away. With only the sink's monitor left, and made the
    // server's default source, no take starts.
    void aMonitorOnlyMachineHasNoMicrophone()
    {
        // The short module list is tab-separated, with the module index in the first column. Every
        // module whose arguments name the microphone is unloaded.
        const auto modules = m_server->pactl({"list", "short", "modules"});
        QVERIFY(modules);
        for (const QString &line : modules->split(QLatin1Char('\n'))) {
            if (line.contains(QLatin1String("source_name=") + test::PrivatePulseServer::microphoneName))
                QVERIFY(m_server->pactl({"unload-module", line.section(QLatin1Char('\t'), 0, 0)}));
        }
        // Monitors are left out of the list even when one is the default source, so the list must
        // end up empty.
        QVERIFY(m_server->pactl({"set-default-source", test::PrivatePulseServer::sinkName + ".monitor"}));
        const AudioInputDevices devices(m_listing);
        QTRY_VERIFY(devices.available().isEmpty());

        // No pin here, so the recorder has to find any available microphone and finds none.
        AudioRecorder recorder(AudioInputDevices(m_listing), std::make_shared<QtAudioCaptureSource>());
        QSignalSpy failed(&recorder, &AudioRecorder::startFailed);
        recorder.start();
        QVERIFY(failed.wait(5000));
        QCOMPARE(failed.first().first().value<AudioRecorderError>().localizedDescription,
                 QStringLiteral("No microphone available. Connect one and try again."));
    }
};

QTEST_GUILESS_MAIN(PulseAudioCaptureTest)
#include "PulseAudioCaptureTest.moc"
