/*
 * Drives an AudioRecorder against a fake capture source and device listing. It feeds it synthetic
 * sample buffers and checks the 16 kHz mono 16-bit take, the chunk callback, the level signal, the
 * log lines, the choice of microphone and the start failures. The helpers in the anonymous
 * namespace build interleaved test signals and measure the take's RMS and pitch. init builds a
 * fresh listing, source and recorder for each test, and cleanup releases held sessions before
 * destroying the recorder. Most tests follow startTake, push, stopTake; chunk results come from
 * the capture thread and so sit behind a mutex, while level results arrive on the main thread.
 */
#include "Audio/AudioConverter.h"
#include "Audio/AudioFormat.h"
#include "Audio/AudioRecorder.h"
#include "Support/Log.h"
#include "testlib/FakeAudioCaptureSource.h"
#include "testlib/FakeAudioDeviceListing.h"
#include "testlib/RecordingLogSink.h"
#include "testlib/TempHome.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QtEndian>

#include <cmath>
#include <functional>
#include <mutex>
#include <numbers>
#include <thread>

using namespace murvane;
using SampleType = AudioSampleBuffer::SampleType;
using test::FakeAudioCaptureSource;
using test::FakeAudioDeviceListing;

// QTest::addColumn and QFETCH need these types registered with the meta-type system before the
// data rows can carry them.
Q_DECLARE_METATYPE(murvane::AudioSampleBuffer::SampleType)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// `seconds` of a signal cut into buffers of `bufferFrames`; `sample(t, channel)` is in -1…1.
QList<AudioSampleBuffer> makeSignal(double rate, int channels, SampleType type, double seconds, qsizetype bufferFrames,
                                    const std::function<double(double, int)> &sample)
{
    // Each buffer holds interleaved frames in the machine's native byte order, because the samples
    // are copied with memcpy.
    QList<AudioSampleBuffer> buffers;
    // The frame count is rounded once for the whole signal, so the buffers add up to exactly that
    // many frames. For example, 48000 Hz for 1.0 s in 1024-frame buffers gives 46 full buffers and
    // a last one of 896 frames, 47 in all.
    const auto total = qsizetype(std::llround(rate * seconds));
    for (qsizetype first = 0; first < total; first += bufferFrames) {
        AudioSampleBuffer buffer{rate, channels, type, {}};
        // Only the last buffer can be shorter than bufferFrames.
        const qsizetype frames = std::min(bufferFrames, total - first);
        buffer.data.resize(frames * channels * buffer.bytesPerSample());
        char *out = buffer.data.data();
        for (qsizetype frame = 0; frame < frames; ++frame) {
            for (int channel = 0; channel < channels; ++channel) {
                // Time comes from the absolute frame index, so the phase stays continuous across
                // buffer boundaries.
                const double value = sample(double(first + frame) / rate, channel);
                switch (type) {
                case SampleType::float32: {
                    const float f = float(value);
                    std::memcpy(out, &f, 4);
                    break;
                }
                case SampleType::int16: {
                    // Integer formats scale by the largest positive value, so a sample of 1.0 maps
                    // to 32767 and 0.5 rounds to 16384.
                    const auto i = qint16(std::lround(value * 32767.0));
                    std::memcpy(out, &i, 2);
                    break;
                }
                case SampleType::int32: {
                    // llround keeps the product exact before it is narrowed; 0.5 becomes
                    // 1073741824.
                    const auto i = qint32(std::llround(value * 2147483647.0));
                    std::memcpy(out, &i, 4);
                    break;
                }
                }
                // The write pointer moves one sample per channel, so the channel loop lays out
                // interleaved frames.
                out += buffer.bytesPerSample();
            }
        }
        buffers.append(buffer);
    }
    return buffers;
}

std::function<double(double, int)> sine(double hertz, double left, double right)
{
    // Channel 0 gets the `left` amplitude and every other channel gets `right`; mono signals use
    // only `left`.
    return [=](double t, int channel) { return (channel == 0 ? left : right) * std::sin(2 * std::numbers::pi * hertz * t); };
}

std::vector<double> samplesOf(const QByteArray &pcm)
{
    // Reads the take as little-endian 16-bit samples; an odd trailing byte is ignored.
    std::vector<double> samples(size_t(pcm.size() / 2));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = qFromLittleEndian<qint16>(pcm.constData() + i * 2) / 32768.0;
    return samples;
}

// Root mean square of the samples from index `from` on, which skips the converter's settling at
// the start of the take.
double rms(const std::vector<double> &samples, size_t from)
{
    double sum = 0;
    for (size_t i = from; i < samples.size(); ++i)
        sum += samples[i] * samples[i];
    // The mean is taken over the samples counted, not the whole vector. A sine of amplitude 0.5
    // gives about 0.354.
    return std::sqrt(sum / double(samples.size() - from));
}

// Upward zero crossings per second of take audio.
double frequency(const std::vector<double> &samples, size_t from)
{
    // One upward crossing per cycle, so the count divided by the measured duration gives hertz.
    int crossings = 0;
    for (size_t i = from + 1; i < samples.size(); ++i) {
        if (samples[i - 1] < 0 && samples[i] >= 0)
            ++crossings;
    }
    // The span is in samples at the take's rate. For example, 418 crossings over 15200 samples at
    // 16000 Hz gives 418 × 16000 / 15200 = 440 Hz.
    return crossings * double(AudioFormat::sampleRate) / double(samples.size() - from);
}

} // namespace

// Each private slot is one test; QTest runs init before and cleanup after each of them.
class AudioRecorderTest : public QObject {
    Q_OBJECT

    using Device = AudioCaptureSource::Device;
    // Both devices are offered by the source and listed by the listing, and builtIn is the system
    // default unless a test changes it.
    const Device builtIn{"built-in", "Built-in Microphone"};
    const Device usb{"usb-mic", "USB Microphone"};

    test::TempHome m_home;
    // Installed as the system log sink for the whole test case, and cleared in init so each test
    // sees only its own lines.
    std::shared_ptr<test::RecordingLogSink> m_log = std::make_shared<test::RecordingLogSink>();
    std::shared_ptr<FakeAudioDeviceListing> m_listing;
    std::shared_ptr<FakeAudioCaptureSource> m_source;
    std::unique_ptr<AudioRecorder> m_recorder;

    // Guards m_chunks and m_chunkOnMainThread, which the PCM chunk callback writes from the
    // capture thread while the test thread reads them.
    std::mutex m_chunkMutex;
    QList<QByteArray> m_chunks;
    bool m_chunkOnMainThread = false;
    // Filled by the onLevel connection; the tests expect delivery on the main thread, so this list
    // needs no lock.
    QList<float> m_levels;
    bool m_levelOffMainThread = false;

    // Messages logged under the "audio" category, in the order logged.
    QStringList audioLines() const
    {
        QStringList lines;
        for (const auto &entry : m_log->entriesIn(QStringLiteral("audio")))
            lines.append(entry.message);
        return lines;
    }

    // Messages from the "AudioRecorder" category, kept only when their subsystem matches the one
    // string checked here.
    QStringList recorderLines() const
    {
        QStringList lines;
        for (const auto &entry : m_log->entriesIn(QStringLiteral("AudioRecorder"))) {
            if (entry.subsystem == QLatin1String("Trellisan"))
                lines.append(entry.message);
        }
        return lines;
    }

    void setChunkHandler()
    {
        m_recorder->setOnPCMChunk([this](const QByteArray &chunk) {
            std::lock_guard lock(m_chunkMutex);
            m_chunks.append(chunk);
            // Records whether any chunk at all came on the main thread; the tests expect this to
            // stay false.
            m_chunkOnMainThread = m_chunkOnMainThread || QThread::currentThread() == qApp->thread();
        });
    }

    // Starts a take and waits until its capture runs, so that pushed buffers are delivered.
    void startTake()
    {
        // The handler is set before start so the very first converted chunk is caught.
        setChunkHandler();
        // The count is taken before starting, so the wait below is for one more running session
        // than before rather than for exactly one.
        const int running = m_source->runningSessions();
        QSignalSpy failed(m_recorder.get(), &AudioRecorder::startFailed);
        m_recorder->start();
        // start returns before capture runs; buffers pushed before the session is running would
        // not reach the recorder.
        QTRY_COMPARE(m_source->runningSessions(), running + 1);
        QVERIFY(failed.isEmpty());
    }

    // Stops the take and waits for it.
    QByteArray stopTake()
    {
        // The spy must exist before stop, because the take may be finished and emitted before stop
        // returns.
        QSignalSpy finished(m_recorder.get(), &AudioRecorder::takeFinished);
        m_recorder->stop();
        // On timeout, a marker payload is returned so that the caller's comparison fails with a
        // readable value instead of crashing on an empty spy.
        if (!finished.wait(5000))
            return QByteArray("no take arrived");
        // First emission, first argument: the take's PCM bytes.
        return finished.first().first().toByteArray();
    }

    void push(const QList<AudioSampleBuffer> &buffers)
    {
        for (const auto &buffer : buffers)
            m_source->push(buffer);
    }

    QByteArray joinedChunks()
    {
        // Holds the lock while joining, so a late chunk cannot change the list mid-read.
        std::lock_guard lock(m_chunkMutex);
        QByteArray joined;
        for (const QByteArray &chunk : m_chunks)
            joined += chunk;
        return joined;
    }

private slots:
    // The sink stays installed across all tests and is detached at the end so that no log goes to
    // a destroyed object.
    void initTestCase() { Log::setSystemSink(m_log); }
    void cleanupTestCase() { Log::setSystemSink(nullptr); }

    void init()
    {
        // A new listing, source and recorder for each test, so fake settings such as open errors
        // or held sessions never carry over.
        m_listing = std::make_shared<FakeAudioDeviceListing>();
        m_listing->deviceList = {FakeAudioDeviceListing::microphone(1, builtIn.uid, builtIn.name),
                                 FakeAudioDeviceListing::microphone(2, usb.uid, usb.name)};
        m_source = std::make_shared<FakeAudioCaptureSource>();
        m_source->devices = {builtIn, usb};
        m_source->systemDefault = builtIn;
        m_recorder = std::make_unique<AudioRecorder>(AudioInputDevices(m_listing), m_source);
        // The connection has `this` as its context, so the lambda runs in the test thread's event
        // loop, which is what m_levelOffMainThread checks.
        connect(m_recorder.get(), &AudioRecorder::onLevel, this, [this](float level) {
            m_levels.append(level);
            m_levelOffMainThread = m_levelOffMainThread || QThread::currentThread() != qApp->thread();
        });
        m_chunks.clear();
        m_levels.clear();
        m_chunkOnMainThread = false;
        m_levelOffMainThread = false;
        m_log->clear();
    }

    void cleanup()
    {
        // Releasing held sessions first lets a capture thread blocked in the fake return before
        // the recorder is destroyed.
        m_source->releaseSessions(); // a failed check must not leave the capture thread waiting
        m_recorder.reset();
    }

    void convertsDeviceAudioToTheTakeFormat_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<SampleType>("type");
        QTest::addColumn<double>("left");
        QTest::addColumn<double>("right");
        QTest::addColumn<int>("bufferFrames");
        QTest::addColumn<double>("expectedRms");

        // The RMS of a sine is its amplitude divided by √2, about 0.3536 here.
        const double half = 0.5 / std::numbers::sqrt2; // RMS of a sine of amplitude 0.5
        QTest::newRow("48 kHz stereo float") << 48000.0 << 2 << SampleType::float32 << 0.5 << 0.5 << 1024 << half;
        // With only the left channel at 0.5, the mono mix has amplitude 0.25 and so an RMS of
        // about 0.1768.
        QTest::newRow("stereo, left only: channels are averaged")
            << 48000.0 << 2 << SampleType::float32 << 0.5 << 0.0 << 480 << half / 2;
        // Equal and opposite channels average to zero, so the expected RMS is 0 and the frequency
        // check is skipped.
        QTest::newRow("stereo in opposite phase cancels")
            << 48000.0 << 2 << SampleType::float32 << 0.5 << -0.5 << 1024 << 0.0;
        // Buffer sizes are 10 ms at 44.1 and 16 kHz and 20 ms at 96 kHz, so conversion is
        // exercised with buffers of different lengths.
        QTest::newRow("44.1 kHz mono int16") << 44100.0 << 1 << SampleType::int16 << 0.5 << 0.0 << 441 << half;
        QTest::newRow("16 kHz mono float") << 16000.0 << 1 << SampleType::float32 << 0.5 << 0.0 << 160 << half;
        QTest::newRow("96 kHz stereo int32") << 96000.0 << 2 << SampleType::int32 << 0.5 << 0.5 << 1920 << half;
    }

    void convertsDeviceAudioToTheTakeFormat()
    {
        QFETCH(double, rate);
        QFETCH(int, channels);
        QFETCH(SampleType, type);
        QFETCH(double, left);
        QFETCH(double, right);
        QFETCH(int, bufferFrames);
        QFETCH(double, expectedRms);

        startTake();
        // One second of a 440 Hz sine in the row's device format.
        push(makeSignal(rate, channels, type, 1.0, bufferFrames, sine(440, left, right)));
        const QByteArray take = stopTake();

        // The emitted take and the recorder's kept buffer must be byte-identical.
        QCOMPARE(take, m_recorder->pcmBuffer());
        QCOMPARE(take, joinedChunks()); // every converted piece went to the callback, in order
        // Chunks are expected on the capture thread, never on the main thread.
        QVERIFY(!m_chunkOnMainThread);
        const std::vector<double> samples = samplesOf(take);
        // One second in; only what the resampler still holds may be missing (its filter delay,
        // at most about 70 ms from 96 kHz).
        QVERIFY2(samples.size() <= 16000 && samples.size() >= 14800, qPrintable(QString::number(samples.size())));
        // 800 samples is 50 ms at 16 kHz, skipped so the filter's start-up transient does not skew
        // the RMS or pitch.
        const size_t settled = 800;
        QVERIFY2(std::abs(rms(samples, settled) - expectedRms) < 0.01, qPrintable(QString::number(rms(samples, settled))));
        // A cancelled signal has no zero crossings to count, so the pitch is only checked when
        // some signal is expected.
        if (expectedRms > 0)
            QVERIFY2(std::abs(frequency(samples, settled) - 440) < 8,
                     qPrintable(QString::number(frequency(samples, settled))));
    }

    void levelFollowsTheFirstChannel_data()
    {
        QTest::addColumn<SampleType>("type");
        QTest::addColumn<double>("value");
        QTest::addColumn<float>("expected");
        // The expected level is ((value − 0.0035) / 0.1765) raised to 0.65, clamped to 0…1. For
        // example, 0.0707 gives 0.0672 / 0.1765 ≈ 0.381, and 0.381^0.65 ≈ 0.534.
        QTest::newRow("silence") << SampleType::float32 << 0.0 << 0.0f;
        // A magnitude of 0.0035 sits exactly on the floor, so it reads as 0.
        QTest::newRow("room noise") << SampleType::float32 << 0.0035 << 0.0f;
        QTest::newRow("speech") << SampleType::float32 << 0.0707 << float(std::pow((0.0707 - 0.0035) / 0.1765, 0.65));
        // Negative samples give the same level, since RMS does not depend on sign.
        QTest::newRow("speech, negative samples")
            << SampleType::float32 << -0.0707 << float(std::pow((0.0707 - 0.0035) / 0.1765, 0.65));
        QTest::newRow("speech in 16-bit samples")
            << SampleType::int16 << 0.0707 << float(std::pow((0.0707 - 0.0035) / 0.1765, 0.65));
        // 0.18 is above 0.0035 + 0.1765 = 0.18, the top of the range, so both this row and full
        // scale read as 1.
        QTest::newRow("loud") << SampleType::float32 << 0.18 << 1.0f;
        QTest::newRow("clipping") << SampleType::float32 << 1.0 << 1.0f;
    }

    void levelFollowsTheFirstChannel()
    {
        QFETCH(SampleType, type);
        QFETCH(double, value);
        QFETCH(float, expected);

        startTake();
        // A constant signal: its RMS is exactly its magnitude.
        push(makeSignal(48000, 2, type, 0.2, 960, [value](double, int) { return value; }));
        // Waiting for the take also drains the level signals queued before it, so m_levels is
        // complete afterwards.
        stopTake(); // every level was posted before the take
        QVERIFY(!m_levels.isEmpty());
        QVERIFY(!m_levelOffMainThread);
        for (const float level : std::as_const(m_levels))
            QVERIFY2(std::abs(level - expected) < 2e-4f, qPrintable(QString::number(level)));
    }

    void newConverterWhenTheDeviceFormatChanges()
    {
        startTake();
        // Half a second of 48 kHz stereo float, then half a second of 44.1 kHz mono 16-bit, with
        // the same 440 Hz tone.
        push(makeSignal(48000, 2, SampleType::float32, 0.5, 1024, sine(440, 0.5, 0.5)));
        // Carrying the 48 kHz resampler on would pitch this half up by 48/44.1.
        push(makeSignal(44100, 1, SampleType::int16, 0.5, 441, sine(440, 0.5, 0.5)));

        const std::vector<double> samples = samplesOf(stopTake());
        // Two half seconds should still make about one second of take, less the filter's delay.
        QVERIFY2(samples.size() <= 16000 && samples.size() >= 14800, qPrintable(QString::number(samples.size())));
        // The last 6000 samples are 375 ms, which lie wholly inside the 44.1 kHz half.
        const size_t secondHalf = samples.size() - 6000;
        QVERIFY2(std::abs(frequency(samples, secondHalf) - 440) < 8,
                 qPrintable(QString::number(frequency(samples, secondHalf))));
        // Only the first buffer's format is logged; the change to 44.1 kHz mono adds no second
        // line.
        QCOMPARE(audioLines().filter(QStringLiteral("input format: ")),
                 QStringList{"input format: 48000Hz ch=2 interleaved=yes common=float32 bits=32 id=lpcm flags=0x9 bpf=8"});
    }

    void takeMakesAnExactWavAndItsTotalsAreLogged()
    {
        startTake();
        // A 300 Hz sine at amplitude 0.3 in 47 buffers, whose count appears in the logged totals.
        const auto buffers = makeSignal(48000, 2, SampleType::float32, 1.0, 1024, sine(300, 0.3, 0.3));
        push(buffers);

        const QByteArray take = stopTake();
        QVERIFY(!take.isEmpty());
        const QByteArray wav = AudioFormat::wavFile(take);
        // The WAV header is 44 bytes and is followed by the PCM unchanged.
        QCOMPARE(wav.size(), 44 + take.size());
        // Offset 40 holds the data chunk size, and offset 4 holds the RIFF size, which is the data
        // size plus the 36 header bytes that follow it.
        QCOMPARE(qFromLittleEndian<quint32>(wav.constData() + 40), quint32(take.size()));
        QCOMPARE(qFromLittleEndian<quint32>(wav.constData() + 4), quint32(take.size() + 36));
        QCOMPARE(wav.mid(44), take);

        // The totals line reports received buffers, so `received` must equal the number pushed and
        // `dropped` must be 0 for clean input.
        const QString totals = QStringLiteral("⏹ captured %1 PCM bytes (~1.0s) dropped=0 received=%2")
                                   .arg(take.size())
                                   .arg(buffers.size());
        // The audio category must contain exactly these four lines in this order: the mic choice,
        // the capture start, the first input format and the totals.
        QCOMPARE(audioLines(), (QStringList{
                                   "mic: system default",
                                   "capture started on Built-in Microphone → target 16kHz mono Int16 micAuth=3",
                                   "input format: 48000Hz ch=2 interleaved=yes common=float32 bits=32 id=lpcm flags=0x9 bpf=8",
                                   totals,
                               }));
        const QString stopped = QStringLiteral("AudioRecorder stopped; captured %1 PCM bytes").arg(take.size());
        QCOMPARE(recorderLines(), (QStringList{"AudioRecorder started on Built-in Microphone", stopped}));

        // Stopping an idle recorder logs the last take's totals again and keeps the take.
        QCOMPARE(stopTake(), take);
        QCOMPARE(audioLines().last(), totals);
        QCOMPARE(recorderLines().last(), stopped);
        QCOMPARE(m_recorder->pcmBuffer(), take);
    }

    void choosesTheMicrophone_data()
    {
        QTest::addColumn<std::optional<QString>>("pinned");
        QTest::addColumn<bool>("sourceHasPinned");
        QTest::addColumn<QString>("expectedUid");
        QTest::addColumn<QString>("expectedLine");
        // Nothing pinned uses the source's system default, builtIn.
        QTest::newRow("nothing pinned") << std::optional<QString>() << true << "built-in" << "mic: system default";
        QTest::newRow("pinned and connected") << std::optional<QString>("usb-mic") << true << "usb-mic"
                                              << "mic: pinned USB Microphone";
        // A pinned UID missing from the listing falls back to the default.
        QTest::newRow("pinned, unplugged") << std::optional<QString>("headset") << true << "built-in"
                                           << "mic: pinned device NOT connected, using system default";
        // Here the pinned device is listed but the source cannot open it, which gets its own log
        // line before falling back.
        QTest::newRow("pinned, listed but not capturable")
            << std::optional<QString>("usb-mic") << false << "built-in"
            << "mic: pinned device not vended by Qt Multimedia, using system default";
    }

    void choosesTheMicrophone()
    {
        QFETCH(std::optional<QString>, pinned);
        QFETCH(bool, sourceHasPinned);
        QFETCH(QString, expectedUid);
        QFETCH(QString, expectedLine);

        // Removes the USB device from the source only; the listing still names it.
        if (!sourceHasPinned)
            m_source->devices = {builtIn};
        m_recorder->setPinnedInputDeviceUID(pinned);
        startTake();
        // One open per take, whichever rule picked the device.
        QCOMPARE(m_source->openedDevices().size(), 1);
        QCOMPARE(m_source->openedDevices().first().uid, expectedUid);
        QCOMPARE(audioLines().filter(QStringLiteral("mic: ")), QStringList{expectedLine});
    }

    // Where the system default is an output's monitor (no microphone plugged in), the desktop's
    // sound must never be recorded: the first real microphone, or none.
    void neverRecordsFromAMonitor_data()
    {
        QTest::addColumn<bool>("microphonesPresent");
        // An empty UID marks the row where start must fail without opening anything.
        QTest::addColumn<QString>("expectedUid"); // empty: the take does not start
        QTest::newRow("microphones present") << true << "built-in";
        QTest::newRow("monitor only") << false << "";
    }
    void neverRecordsFromAMonitor()
    {
        QFETCH(bool, microphonesPresent);
        QFETCH(QString, expectedUid);
        const AudioCaptureSource::Device monitor{QStringLiteral("speakers.monitor"), QStringLiteral("Monitor of Speakers")};
        auto monitorEntry = FakeAudioDeviceListing::microphone(3, monitor.uid, monitor.name);
        // The listing flags this entry as an output monitor while the source offers it like any
        // other device.
        monitorEntry.monitorOfOutput = true;
        if (!microphonesPresent) {
            m_listing->deviceList.clear();
            m_source->devices.clear();
        }
        m_listing->deviceList.append(monitorEntry);
        m_source->devices.append(monitor);
        // The monitor is made the system default, so the plain default path would pick it.
        m_source->systemDefault = monitor;

        QSignalSpy failed(m_recorder.get(), &AudioRecorder::startFailed);
        m_recorder->start();
        if (expectedUid.isEmpty()) {
            QVERIFY(failed.wait(5000));
            QCOMPARE(failed.first().first().value<AudioRecorderError>().localizedDescription,
                     QStringLiteral("No microphone available. Connect one and try again."));
            // The failure must come before any device is opened.
            QVERIFY(m_source->openedDevices().isEmpty());
            return;
        }
        // With microphones present, the listing's first real microphone, builtIn, is opened
        // instead of the default monitor.
        QTRY_COMPARE(m_source->openedDevices().size(), 1);
        QCOMPARE(m_source->openedDevices().first().uid, expectedUid);
        m_recorder->stop();
    }

    void startFailureSaysWhatFailed_data()
    {
        using OpenError = AudioCaptureSource::OpenError;
        QTest::addColumn<bool>("hasDefault");
        // The kind is carried as an int so that -1 can mean no open error.
        QTest::addColumn<int>("openErrorKind"); // -1: none
        QTest::addColumn<bool>("failsToRun");
        QTest::addColumn<QString>("domain");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("description");

        // With no default and an empty listing, the recorder reports its own error code 3 before
        // opening anything.
        QTest::newRow("no microphone at all") << false << -1 << false << "AudioRecorder" << 3
                                              << "No microphone available. Connect one and try again.";
        // An open failure of this kind passes the source's own domain, code and text through
        // unchanged.
        QTest::newRow("device cannot be opened")
            << true << int(OpenError::Kind::inputFailed) << false << "QMediaDevices" << 1
            << "The device is no longer connected.";
        // The other open failure kinds replace the source's error with the recorder's own codes 4
        // and 5.
        QTest::newRow("device refuses the format")
            << true << int(OpenError::Kind::inputRejected) << false << "AudioRecorder" << 4
            << "Microphone Built-in Microphone is unavailable. Try again.";
        QTest::newRow("data cannot be delivered") << true << int(OpenError::Kind::outputRejected) << false
                                                  << "AudioRecorder" << 5 << "Cannot capture audio. Try again.";
        // The open succeeds but the session never runs, giving code 6.
        QTest::newRow("capture does not run") << true << -1 << true << "AudioRecorder" << 6
                                              << "Microphone did not start. Try again.";
    }

    void startFailureSaysWhatFailed()
    {
        QFETCH(bool, hasDefault);
        QFETCH(int, openErrorKind);
        QFETCH(bool, failsToRun);
        QFETCH(QString, domain);
        QFETCH(int, code);
        QFETCH(QString, description);

        // Kept so the listing can be restored for the second start at the end.
        const QList<AudioDeviceListing::Device> listed = m_listing->deviceList;
        if (!hasDefault) {
            m_source->systemDefault.reset();
            m_listing->deviceList.clear();
        }
        if (openErrorKind >= 0)
            m_source->openError = AudioCaptureSource::OpenError{AudioCaptureSource::OpenError::Kind(openErrorKind),
                                                                "QMediaDevices", 1, "The device is no longer connected."};
        m_source->sessionsFailToRun = failsToRun;

        QSignalSpy failed(m_recorder.get(), &AudioRecorder::startFailed);
        QSignalSpy recordingChanged(m_recorder.get(), &AudioRecorder::isRecordingChanged);
        // Only the capture thread finds out: start() returns at once.
        m_recorder->start();
        QVERIFY(failed.wait(5000));
        QCOMPARE(failed.first().first().value<AudioRecorderError>(), (AudioRecorderError{domain, code, description}));
        // Two changes: on at start, then off when the failure is found.
        QCOMPARE(recordingChanged.size(), 2);
        QVERIFY(!m_recorder->isRecording());
        QCOMPARE(m_source->runningSessions(), 0);
        // A failed start must never log a capture start.
        QVERIFY(audioLines().filter(QStringLiteral("capture started")).isEmpty());
        const QStringList failedLines = audioLines().filter(QStringLiteral("capture input FAILED"));
        // Only the inputFailed kind logs the source's message, naming the device it tried.
        if (openErrorKind == int(AudioCaptureSource::OpenError::Kind::inputFailed))
            QCOMPARE(failedLines,
                     QStringList{"capture input FAILED for Built-in Microphone: The device is no longer connected."});
        else
            QVERIFY(failedLines.isEmpty());

        // Nothing is left half-started: once the device works, the next take starts.
        m_source->systemDefault = builtIn;
        // Puts back the device, the listing and the source behaviour so a normal start can follow.
        m_listing->deviceList = listed;
        m_source->openError.reset();
        m_source->sessionsFailToRun = false;
        // Proves the failed attempt left no state that blocks the next start.
        startTake();
        QVERIFY(m_recorder->isRecording());
        QCOMPARE(m_source->runningSessions(), 1);
    }

    void startWhileRecordingChangesNothing()
    {
        startTake();
        push(makeSignal(48000, 1, SampleType::float32, 0.1, 480, sine(440, 0.5, 0.5)));
        // Waits until the first converted audio reaches the kept buffer, so the later check can
        // show it was not cleared.
        QTRY_VERIFY(!m_recorder->pcmBuffer().isEmpty());
        // A second start during a take must open nothing new and must leave the take's audio in
        // place.
        m_recorder->start();
        QCOMPARE(m_source->openedDevices().size(), 1);
        QCOMPARE(m_source->runningSessions(), 1);
        QVERIFY(!m_recorder->pcmBuffer().isEmpty()); // the take was not reset
        stopTake();
        QCOMPARE(m_source->runningSessions(), 0);
        // Exactly one session was ever stopped, the one from the first start.
        QCOMPARE(m_source->sessionsStopped(), 1);
    }

    void unusableBuffersAreCountedAndTheFirstReasonLogged()
    {
        startTake();
        // A rate of 0 and a 4-byte payload are both unusable for stereo float, which needs 8 bytes
        // per frame.
        m_source->push(AudioSampleBuffer{0, 2, SampleType::float32, QByteArray(64, '\0')}); // no sample rate
        m_source->push(AudioSampleBuffer{48000, 2, SampleType::float32, QByteArray(4, '\0')}); // not one whole frame
        const auto good = makeSignal(48000, 2, SampleType::float32, 0.2, 960, sine(440, 0.5, 0.5));
        push(good);

        QVERIFY(!stopTake().isEmpty()); // the take went on
        const QStringList lines = audioLines();
        // The first buffer had no usable format, so the format line says so, and it is not logged
        // again when good buffers follow.
        QCOMPARE(lines.filter(QStringLiteral("input format: ")), QStringList{"input format: none on first buffer"});
        // Only the first drop's reason is logged, although two buffers are dropped.
        QCOMPARE(lines.filter(QStringLiteral("dropped buffer")), QStringList{"first dropped buffer: pcmBuffer nil"});
        // Dropped buffers still count as received, so received is the good buffers plus 2.
        QVERIFY2(lines.last().endsWith(QStringLiteral(" dropped=2 received=%1").arg(good.size() + 2)),
                 qPrintable(lines.last()));
    }

    // A microphone as the sound server hands it over: 50 ms pieces, read a millisecond after
    // their last frame, except a stretch held back and then read in one burst (a busy machine).
    // The key went up `keyMs` into the capture; its stop is heard `lateMs` after that, the key's
    // own path having told the recorder at once. The take is everything captured up to the key
    // and nothing after: the speech before it is quiet, what follows loud.
    void everyFrameUpToTheKeyAndNoneAfter_data()
    {
        QTest::addColumn<int>("keyMs");
        QTest::addColumn<int>("gapFromMs");
        QTest::addColumn<int>("gapMs");
        QTest::addColumn<int>("lateMs");
        QTest::addColumn<int>("silentFromMs"); // the microphone gives nothing more; -1: it goes on
        // keyMs is the key's time from capture start. The gap holds back every piece read between
        // gapFromMs and gapFromMs + gapMs and releases them at the gap's end. lateMs delays the
        // stop call after the key.
        QTest::newRow("no gap, stop heard at once") << 1200 << 0 << 0 << 0 << -1;
        QTest::newRow("0.5 s gap at the key, stop heard at once") << 1500 << 1400 << 500 << 0 << -1;
        QTest::newRow("1 s gap at the key, stop heard at once") << 1500 << 1400 << 1000 << 0 << -1;
        // 1525 ms falls halfway through the piece spanning 1500–1550 ms, so the take must cut
        // inside a buffer.
        QTest::newRow("key inside a piece, 0.7 s gap") << 1525 << 1450 << 700 << 0 << -1;
        QTest::newRow("0.8 s gap, stop heard 1 s late") << 1500 << 1400 << 800 << 1000 << -1;
        QTest::newRow("0.5 s gap, stop heard 5 s late") << 1500 << 1400 << 500 << 5000 << -1;
        // With a 2 s gap from 0, every piece is read at 2000 ms, 1.6 s after a key at 400 ms.
        QTest::newRow("0.4 s take, its first piece read 1.6 s after the key") << 400 << 0 << 2000 << 0 << -1;
        // Only 600 / 50 = 12 pieces are ever given, so the take ends at 600 ms, before the key.
        QTest::newRow("the microphone goes quiet before the key: all it gave") << 1000 << 0 << 0 << 0 << 600;
    }

    void everyFrameUpToTheKeyAndNoneAfter()
    {
        QFETCH(int, keyMs);
        QFETCH(int, gapFromMs);
        QFETCH(int, gapMs);
        QFETCH(int, lateMs);
        QFETCH(int, silentFromMs);
        using namespace std::chrono;
        constexpr double rate = 48000;
        // 2400 frames at 48 kHz make one 50 ms piece.
        constexpr qsizetype piece = 2400; // 50 ms

        startTake();
        // The capture began so that the stop is heard now.
        const auto began = steady_clock::now() - milliseconds(keyMs + lateMs);
        const auto keyUp = began + milliseconds(keyMs);
        const double keySeconds = keyMs / 1000.0;
        QList<AudioSampleBuffer> pieces =
            makeSignal(rate, 1, SampleType::float32, 10.0, piece, [keySeconds](double t, int) {
                return (t < keySeconds ? 0.3 : 0.9) * std::sin(2 * std::numbers::pi * 440 * t);
            });
        const auto gapEnd = began + milliseconds(gapFromMs + gapMs);
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            // Piece i ends at 50 × (i + 1) ms and is read 1 ms later. For example, piece 0 is read
            // at 51 ms.
            auto readAt = began + microseconds(50'000 * (i + 1) + 1000);
            if (gapMs > 0 && readAt >= began + milliseconds(gapFromMs) && readAt < gapEnd)
                readAt = gapEnd;
            pieces[i].readAt = readAt;
        }
        if (silentFromMs >= 0)
            pieces = pieces.mid(0, silentFromMs / 50);

        // Pieces read by now are handed over at once; the rest as their time comes, until the
        // capture stops.
        m_recorder->endAtKey(keyUp);
        qsizetype next = 0;
        // Pieces whose read time has passed are pushed immediately, like a backlog that the sound
        // server releases at once.
        while (next < pieces.size() && *pieces[next].readAt <= steady_clock::now())
            m_source->push(pieces[next++]);
        std::atomic<bool> done = false;
        // `next` is captured by value so the thread continues from where the loop above stopped;
        // `done` ends it once the take has arrived.
        std::thread later([&, next]() mutable {
            for (; next < pieces.size() && !done; ++next) {
                std::this_thread::sleep_until(*pieces[next].readAt);
                m_source->push(pieces[next]);
            }
        });
        QSignalSpy finished(m_recorder.get(), &AudioRecorder::takeFinished);
        // The stop carries the key's time, so the recorder must wait for audio up to the key even
        // if that audio is still held back.
        m_recorder->stop(keyUp);
        const bool arrived = finished.wait(10000);
        done = true;
        // Joined before any check, so a failed check never leaves the thread pushing into a
        // recorder that cleanup will destroy.
        later.join();
        QVERIFY(arrived);

        const QByteArray take = finished.first().first().toByteArray();
        QCOMPARE(take, m_recorder->pcmBuffer());
        // Nothing after the key went to the chunk callback either, though the stop came late.
        QCOMPARE(joinedChunks(), take);
        // When the microphone goes quiet before the key, all it gave is the expected length.
        const int expectedMs = silentFromMs >= 0 ? std::min(keyMs, silentFromMs) : keyMs;
        // Milliseconds are converted to bytes of the take. For example, a key at 1200 ms expects
        // 1.2 s worth of take bytes.
        const qsizetype expected = qsizetype(expectedMs) * AudioFormat::bytesPerSecond / 1000;
        // Within the millisecond the pieces were read late, and what the converter smears.
        QVERIFY2(std::abs(take.size() - expected) <= 4 * AudioFormat::bytesPerSecond / 1000,
                 qPrintable(QStringLiteral("%1 bytes, expected %2").arg(take.size()).arg(expected)));
        const std::vector<double> samples = samplesOf(take);
        double loudest = 0;
        // 48 samples is 3 ms at 16 kHz; peaks in that tail are ignored.
        for (size_t i = 0; i + 48 < samples.size(); ++i) // the last 3 ms carry the converter's edge
            loudest = std::max(loudest, std::abs(samples[i]));
        // A peak near 0.3 shows only pre-key audio; anything after the key would reach about 0.9.
        QVERIFY2(loudest > 0.25 && loudest < 0.35, qPrintable(QString::number(loudest)));
        // The take signal's second argument must be true when the microphone delivered audio.
        QVERIFY(finished.first().at(1).toBool()); // the microphone gave audio
    }

    // A key that opens the microphone before the main thread hears it: the take starts there,
    // or nothing is kept when no take starts.
    void theKeyOpensTheMicrophone()
    {
        using namespace std::chrono;
        setChunkHandler();
        // Opening for the key starts capture without starting a take.
        m_recorder->openForKey(steady_clock::now());
        QTRY_COMPARE(m_source->runningSessions(), 1);
        QVERIFY(!m_recorder->isRecording());
        const auto before = makeSignal(48000, 1, SampleType::float32, 0.5, 2400, sine(440, 0.3, 0.3));
        // Half a second arrives while no take exists yet.
        push(before);
        // This start must reuse the open capture rather than open the device again, as the device
        // count below checks.
        m_recorder->start(); // the main thread hears the key: the take takes the capture over
        push(makeSignal(48000, 1, SampleType::float32, 0.5, 2400, sine(440, 0.3, 0.3)));
        const QByteArray take = stopTake();
        QCOMPARE(m_source->openedDevices().size(), 1);
        // Both halves count: about one second of take, within 64 bytes of the converter's edge.
        QVERIFY2(std::abs(take.size() - AudioFormat::bytesPerSecond) <= 64, qPrintable(QString::number(take.size())));
        QCOMPARE(joinedChunks(), take); // the backlog too

        // No take follows this key: the microphone closes and nothing reaches the next take.
        m_recorder->openForKey(steady_clock::now());
        QTRY_COMPARE(m_source->runningSessions(), 1);
        push(before);
        // With no start after the key, the early capture is dropped and the session ends.
        m_recorder->discardEarly();
        QTRY_COMPARE(m_source->runningSessions(), 0);
        startTake();
        // The buffer pushed during the discarded early capture must not appear in the next take.
        QVERIFY(stopTake().isEmpty());
    }

    void eachTakeKeepsOnlyItsOwnAudio()
    {
        startTake();
        // The handler is kept so the test can later call it as a platform would call a stale
        // handler.
        const auto firstTakeHandler = m_source->currentHandler();
        push(makeSignal(48000, 1, SampleType::float32, 0.2, 480, sine(440, 0.5, 0.5)));
        const QByteArray firstTake = stopTake();
        QVERIFY(!firstTake.isEmpty());

        const auto late = makeSignal(48000, 1, SampleType::float32, 0.1, 4800, sine(440, 0.5, 0.5));
        // A buffer for a stopped take must not change the kept take.
        firstTakeHandler(late.first()); // a buffer the platform delivers after stopping
        QCOMPARE(stopTake(), firstTake);

        startTake();
        QVERIFY(m_recorder->pcmBuffer().isEmpty());
        // The stale handler must not feed the new take either: its buffer is neither kept nor
        // counted as received.
        firstTakeHandler(late.first());
        QVERIFY(stopTake().isEmpty());
        QVERIFY2(audioLines().last().endsWith(QStringLiteral("dropped=0 received=0")), qPrintable(audioLines().last()));
    }

    // A sound server slow to start or stop capture holds the capture thread, never the main
    // thread; the finished take still holds every buffer handed over before the stop.
    void startAndStopNeverWaitForTheCaptureThread()
    {
        // The spy and the lambda stay connected for the whole test, so both takes are collected.
        QSignalSpy recordingChanged(m_recorder.get(), &AudioRecorder::isRecordingChanged);
        QList<QByteArray> takes;
        bool takeOffMainThread = false;
        connect(m_recorder.get(), &AudioRecorder::takeFinished, this, [&](const QByteArray &pcm) {
            takes.append(pcm);
            takeOffMainThread = takeOffMainThread || QThread::currentThread() != qApp->thread();
        });

        // The fake blocks session start until released, simulating a slow sound server.
        m_source->holdSessions();
        m_recorder->start();
        // start has already returned while the capture thread is blocked in the fake.
        QTRY_COMPARE(m_source->sessionsWaiting(), 1); // start() returned; capture is still starting
        QVERIFY(m_recorder->isRecording());
        m_source->releaseSessions();
        QTRY_COMPARE(m_source->runningSessions(), 1);

        const auto buffers = makeSignal(48000, 2, SampleType::float32, 0.5, 1024, sine(440, 0.5, 0.5));
        push(buffers);
        m_source->holdSessions();
        m_recorder->stop();
        // Recording ends at once from the main thread's view, before capture has stopped.
        QVERIFY(!m_recorder->isRecording());
        QTRY_COMPARE(m_source->sessionsWaiting(), 1); // stop() returned; capture is still stopping
        // The start is queued behind the blocked stop; recordingChanged counts on, off, on.
        m_recorder->start(); // the next take waits its turn
        QCOMPARE(recordingChanged.size(), 3);
        // The first take is only emitted once the stop completes on the capture thread.
        QVERIFY(takes.isEmpty());

        m_source->releaseSessions();
        QTRY_COMPARE(takes.size(), 1);
        // takeFinished reaches the lambda on the main thread, as the connection context requires.
        QVERIFY(!takeOffMainThread);
        // A fresh converter fed the same buffers must reproduce the take byte for byte, so the
        // take was converted in order with nothing lost or repeated.
        auto converter = AudioConverter::create(48000, 2);
        QByteArray expected;
        for (const auto &buffer : buffers)
            expected += converter->convert(buffer).value();
        expected += converter->flush(); // the take's last moment, which the filter still held
        QCOMPARE(takes.first(), expected);
        const QStringList totals = audioLines().filter(QStringLiteral("⏹ captured"));
        QCOMPARE(totals.size(), 1);
        QVERIFY2(totals.first().endsWith(QStringLiteral(" dropped=0 received=%1").arg(buffers.size())),
                 qPrintable(totals.first()));

        // Once the first stop completes, the queued start runs its own session.
        QTRY_COMPARE(m_source->runningSessions(), 1);
        // The second take starts empty, so the first take's audio did not carry over.
        QVERIFY(m_recorder->pcmBuffer().isEmpty()); // the second take started afresh
        m_recorder->stop();
        QTRY_COMPARE(takes.size(), 2);
        QCOMPARE(m_source->runningSessions(), 0);
    }

    void outputCapacityCoversOneBuffer_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("capacity");
        // Each expectation is ceil(frames × 16000 / rate) + 16. For example, 441 × 16000 / 44100 =
        // 160, plus 16 gives 176.
        QTest::newRow("48 kHz, 1024 frames") << 48000.0 << 1024 << 358; // ceil(341.33) + 16
        QTest::newRow("44.1 kHz, 10 ms") << 44100.0 << 441 << 176;
        // At 8 kHz, 100 frames become 200 output frames, plus 16 gives 216, more than the input
        // frame count.
        QTest::newRow("8 kHz is upsampled") << 8000.0 << 100 << 216;
    }

    void outputCapacityCoversOneBuffer()
    {
        QFETCH(double, rate);
        QFETCH(int, frames);
        QFETCH(int, capacity);
        QCOMPARE(AudioConverter::outputCapacity(rate, frames), capacity);
    }
};

// A GUI-less Qt application is enough; the test needs an event loop for queued signals and QTRY
// waits.
QTEST_GUILESS_MAIN(AudioRecorderTest)
#include "AudioRecorderTest.moc"
