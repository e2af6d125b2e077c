#pragma once
// A take made as a user makes one on the desktop, for the benchmarks that measure takes: speech
// (espeak-ng) played into the private sound server's virtual microphone while the dictation key
// (Alt_L) is held through XTEST, the app's sound cues sent to speakers of their own or to the
// default sink the microphone hears, and a live stream answered as Deepgram answers it.

#include "Application/LaunchWindowPolicy.h"
#include "Audio/AudioFormat.h"
#include "Settings/Preferences.h"
#include "testlib/DesktopCommands.h"
#include "testlib/FakeWebSocketServer.h"
#include "testlib/PrivatePulseServer.h"
#include "testlib/WebSocketFrame.h"

#include <QProcess>
#include <QTest>

#include <atomic>
#include <memory>
#include <optional>

namespace murvane::bench {

// Where the app's sound cues play: speakers of their own, so only the speech reaches the
// microphone; or the sound server's default sink, the one the microphone hears (as a laptop's
// microphone hears its speakers).
enum class CueSink { ownSpeakers, defaultSink };

// The sound server started (before the app: it connects to the one it finds then), the speakers
// set up and the speech written to `speechPath`. The error says what failed.
inline std::optional<QString> prepareSound(test::PrivatePulseServer &pulse, const QString &speechPath,
                                           CueSink cues = CueSink::ownSpeakers)
{
    if (std::optional<QString> problem = pulse.start())
        return problem;
    if (cues == CueSink::ownSpeakers
        && (!pulse.pactl({"load-module", "module-null-sink", "sink_name=speakers"})
            || !pulse.pactl({"set-default-sink", "speakers"})))
        return QStringLiteral("the speakers could not be set up");
    if (QProcess::execute(QStringLiteral("espeak-ng"), {"-w", speechPath, "Please send the report to the team by Friday."})
        != 0)
        return QStringLiteral("espeak-ng could not write the speech");
    return std::nullopt;
}

// Holds the dictation key while the speech plays into the microphone, then lets go. Keeps the
// event loop turning throughout. False when the key or the speech could not be played.
inline bool holdKeyWhileSpeaking(const QString &speechPath)
{
    const auto xdotool = [](const QString &verb) {
        return test::runCommand(QStringLiteral("xdotool"), {verb, QStringLiteral("Alt_L")}).has_value();
    };
    if (!xdotool(QStringLiteral("keydown")))
        return false;
    QTest::qWait(400);
    QProcess speaker;
    speaker.start(QStringLiteral("paplay"), {"--device=" + test::PrivatePulseServer::sinkName, speechPath});
    const bool played = speaker.waitForStarted(5000)
        && QTest::qWaitFor([&] { return speaker.state() == QProcess::NotRunning; }, 60000)
        && speaker.exitStatus() == QProcess::NormalExit && speaker.exitCode() == 0;
    if (!played)
        test::stopProcess(speaker);
    QTest::qWait(300);
    return xdotool(QStringLiteral("keyup")) && played;
}

// A final result once a second of audio has come; on CloseStream the summary, then the close.
inline void answerLikeDeepgram(test::FakeWebSocketServer &stream, const QByteArray &transcript)
{
    // Per connection would be exact; one take streams at a time, and CloseStream starts the count
    // again.
    auto received = std::make_shared<std::atomic<qsizetype>>(0);
    stream.setFrameHandler([received, transcript](const test::WebSocketFrame &frame) -> QList<test::WebSocketFrame> {
        if (frame.type == test::WebSocketFrame::Type::binary) {
            const qsizetype before = received->fetch_add(frame.data.size());
            if (before < AudioFormat::bytesPerSecond && before + frame.data.size() >= AudioFormat::bytesPerSecond)
                return {test::WebSocketFrame::text(
                    R"({"type":"Results","channel_index":[0,1],"is_final":true,"speech_final":false,)"
                    R"("channel":{"alternatives":[{"transcript":")"
                    + transcript + R"(","confidence":0.97}]}})")};
            return {};
        }
        if (frame.type == test::WebSocketFrame::Type::text && frame.data.contains("CloseStream")) {
            received->store(0);
            return {test::WebSocketFrame::text(R"({"type":"Metadata","request_id":"5f1c0de4","duration":3.0,"channels":1})"),
                    test::WebSocketFrame::close(1000)};
        }
        return {};
    });
}

// A user who dictates into `provider`'s live stream with left Alt held, no clean-up; the version
// that ran last, so a login launch opens no window.
inline void chooseLiveDictation(Preferences &preferences, STTProvider provider)
{
    preferences.setSttProvider(provider);
    preferences.setTranscriptionEngine(TranscriptionEngine::realtime);
    preferences.setTriggerMode(TriggerMode::holdToTalk);
    preferences.setTriggerKey(TriggerKey::leftOption());
    preferences.setCleanupLevel(CleanupLevel::off);
    preferences.setInstantPipelineEnabled(false);
    preferences.setLanguageMode(LanguageMode::sameLanguage);
    preferences.setLaunchAtLogin(false);
    preferences.setLastRunAppVersion(LaunchWindowPolicy::versionString(LaunchWindowPolicy::buildInfo()));
}

} // namespace murvane::bench
