// One take from the key press to the paste, through the whole app on the fake platform, for every
// provider and path, against loopback servers.

#include "App/AppState.h"
#include "App/CustomerError.h"
#include "App/DictationCoordinator.h"
#include "App/LiveCaption.h"
#include "App/ProviderReadinessWatch.h"
#include "App/Lists/HistoryModel.h"
#include "App/Lists/ManualWordsModel.h"
#include "Auth/AuthSession.h"
#include "History/HistoryEntry.h"
#include "Learning/EditLearningMonitor.h"
#include "MainWindow/MainWindowShell.h"
#include "MainWindow/SettingsPageModel.h"
#include "MainWindow/SidebarModel.h"
#include "Platform/RunningApplication.h"
#include "Providers/Whisper/WhisperLocalClient.h"
#include "Providers/Whisper/WhisperModelManager.h"
#include "Support/AppPaths.h"
#include "Support/KeychainStore.h"
#include "testlib/DictationRig.h"
#include "testlib/FakeAuthServer.h"
#include "testlib/FakeWhisperEngineBackend.h"
#include "testlib/RefusingKeychainStore.h"
#include "testlib/WebSocketFrame.h"
#include "testlib/WhisperModelFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QtEndian>

#include <atomic>
#include <thread>

using namespace murvane;
using namespace murvane::test;
using namespace std::chrono_literals;

namespace {

constexpr double loud = 0.1;

ScriptedReply textReply(const QByteArray &text)
{
    return ScriptedReply::json("{\"text\":\"" + text + "\"}");
}

ScriptedReply deepgramReply(const QByteArray &text)
{
    return ScriptedReply::json(R"({"results":{"channels":[{"alternatives":[{"transcript":")" + text + R"("}]}]}})");
}

// Both live protocols: xAI's handshake greets, its audio.done gets the final text; Deepgram's
// CloseStream gets a final result. Each then closes.
void answerStreams(FakeWebSocketServer &stream, const QByteArray &text)
{
    stream.setGreeting({WebSocketFrame::text(R"({"type":"transcript.created"})")});
    stream.setFrameHandler([text](const WebSocketFrame &frame) -> QList<WebSocketFrame> {
        if (frame.type != WebSocketFrame::Type::text)
            return {};
        if (frame.data.contains("audio.done"))
            return {WebSocketFrame::text(R"({"type":"transcript.done","text":")" + text + R"(","duration":1.0})"),
                    WebSocketFrame::close(1000)};
        if (frame.data.contains("CloseStream"))
            return {WebSocketFrame::text(R"({"type":"Results","is_final":true,)"
                                         R"("channel":{"alternatives":[{"transcript":")"
                                         + text + R"(","confidence":0.9}]}})"),
                    WebSocketFrame::close(1000)};
        return {};
    });
}

// Settings that point the app's sign-in at `auth`: the build has an account service.
bool useAuthServer(const FakeAuthServer &auth)
{
    QDir().mkpath(QFileInfo(AppPaths::settingsFilePath()).absolutePath());
    QFile settings(AppPaths::settingsFilePath());
    return settings.open(QIODevice::WriteOnly)
        && settings.write(QJsonDocument(QJsonObject{{"supabaseURL", auth.config().projectURL},
                                                    {"supabasePublishableKey", auth.config().publishableKey}})
                              .toJson())
        > 0;
}

bool signIn(AuthSession &session)
{
    std::optional<bool> signedIn;
    session.signIn(QStringLiteral("a@b.c"), QStringLiteral("password1"),
                   [&](Result<Success, SupabaseAuthError> result) { signedIn = result.hasValue(); });
    return QTest::qWaitFor([&] { return signedIn.has_value(); }, 10'000) && *signedIn && session.isSignedIn();
}

} // namespace

class DictationCoordinatorTest : public QObject {
    Q_OBJECT

    std::unique_ptr<DictationRig> m_rig;

    // A take of `seconds` of loud speech: key down, speech, key up.
    void dictate(double seconds = 1.0)
    {
        QVERIFY(m_rig->pressKey());
        m_rig->speak(seconds, loud);
        m_rig->releaseKey();
    }

private slots:
    void init() { m_rig = std::make_unique<DictationRig>(); }
    void cleanup()
    {
        // A failed take is told by its log lines.
        if (QTest::currentTestFailed()) {
            for (const auto &entry : m_rig->platform.logSink->entries())
                qInfo().noquote() << entry.category << entry.message;
        }
        m_rig.reset();
    }

    // Every provider and path ends in the right outcome, text and history entry.
    void providersAndPaths_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("pasted");    // empty: nothing pasted
        QTest::addColumn<QString>("error");     // the error shown, when the take fails
        QTest::addColumn<QByteArrayList>("paths"); // requests the take must have made

        const QString noError;
        QTest::newRow("cloud, whole take") << "cloud batch" << "hello from the cloud" << noError
                                           << QByteArrayList{"/v1/dictate"};
        QTest::newRow("cloud, instant segments")
            << "cloud instant" << "Clean: the first part the second part" << noError
            << QByteArrayList{"/v1/segment", "/v1/clean"};
        QTest::newRow("cloud, instant without a pause falls back")
            << "cloud instant short" << "hello from the cloud" << noError << QByteArrayList{"/v1/dictate"};
        QTest::newRow("cloud, offline") << "cloud offline" << QString() << "No internet connection."
                                        << QByteArrayList{};
        // This build has no account service: the message names what to do instead.
        QTest::newRow("cloud, refused") << "cloud refused" << QString() << CustomerError::noAccountService()
                                        << QByteArrayList{"/v1/dictate"};
        // The live streams answer other words than the uploads: a stream whose text was lost cannot
        // pass as its upload fallback.
        QTest::newRow("xAI, streaming") << "xai stream" << "hello from the xai stream" << noError
                                        << QByteArrayList{};
        QTest::newRow("xAI, upload") << "xai batch" << "hello from xai" << noError << QByteArrayList{"/v1/stt"};
        QTest::newRow("xAI, stream refused, upload") << "xai refused" << "hello from xai" << noError
                                                     << QByteArrayList{"/v1/stt"};
        QTest::newRow("xAI, stream empty, upload failed")
            << "xai empty failed" << QString() << CustomerError::genericFailure() << QByteArrayList{"/v1/stt"};
        QTest::newRow("Deepgram, streaming") << "deepgram stream" << "hello from the deepgram stream" << noError
                                             << QByteArrayList{};
        QTest::newRow("Deepgram, upload") << "deepgram batch" << "hello from deepgram" << noError
                                          << QByteArrayList{"/v1/listen"};
        QTest::newRow("Groq turbo") << "groq turbo" << "hello from groq" << noError
                                    << QByteArrayList{"/openai/v1/audio/transcriptions"};
        QTest::newRow("Groq large v3") << "groq large" << "hello from groq" << noError
                                       << QByteArrayList{"/openai/v1/audio/transcriptions"};
        QTest::newRow("Groq, cleaned by Groq") << "groq cleaned" << "Hello from Groq." << noError
                                               << QByteArrayList{"/openai/v1/audio/transcriptions",
                                                                 "/v1/chat/completions"};
        QTest::newRow("office server") << "office" << "hello from the office" << noError
                                       << QByteArrayList{"/transcribe"};
        QTest::newRow("on-device") << "whisper" << "hello from this machine" << noError << QByteArrayList{};
        QTest::newRow("on-device without a model")
            << "whisper missing" << QString()
            << CustomerError::message(TranscriptionError(WhisperLocalClient::WhisperError::modelNotDownloaded, {}), true,
                                      STTProvider::whisperLocal)
            << QByteArrayList{};
    }

    void providersAndPaths()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, pasted);
        QFETCH(QString, error);
        QFETCH(QByteArrayList, paths);
        DictationRig &rig = *m_rig;
        double seconds = 1.0;

        rig.reply("/v1/dictate", textReply("hello from the cloud"));
        rig.reply("/v1/stt", textReply("hello from xai"));
        rig.reply("/v1/listen", deepgramReply("hello from deepgram"));
        rig.reply("/openai/v1/audio/transcriptions", textReply("hello from groq"));
        rig.reply("/transcribe", textReply("hello from the office"));
        rig.reply("/v1/chat/completions", ScriptedReply::chatCompletion(QStringLiteral("Hello from Groq.")));

        rig.platform.frontmostApplications->frontmost =
            RunningApplication{4242, QStringLiteral("mousepad"), QStringLiteral("Mousepad")};
        rig.make();
        AppState &state = rig.state();
        state.preferences().setInstantPipelineEnabled(false);
        state.preferences().setEditLearningEnabled(true);
        state.preferences().setTranscriptionEngine(TranscriptionEngine::realtime);

        if (scenario.startsWith(QLatin1String("cloud"))) {
            state.preferences().setSttProvider(STTProvider::qorCloud);
            if (scenario == QLatin1String("cloud offline"))
                state.preferences().setQorCloudURL(unusedLoopbackUrl().toString());
            if (scenario == QLatin1String("cloud refused"))
                rig.reply("/v1/dictate", ScriptedReply::json("{\"error\":\"unauthorized\"}", 401));
            if (scenario.startsWith(QLatin1String("cloud instant"))) {
                state.preferences().setInstantPipelineEnabled(true);
                state.preferences().setCleanupLevel(CleanupLevel::light); // the cloud cleans the joined text
                rig.server.setHandler([](const RecordedRequest &request) {
                    if (request.path == "/v1/clean") {
                        const QString text = QJsonDocument::fromJson(request.body).object().value("text").toString();
                        return ScriptedReply::json(QJsonDocument(QJsonObject{{"text", "Clean: " + text},
                                                                             {"cleaned", true}}).toJson());
                    }
                    if (request.path == "/v1/segment")
                        return textReply(request.part("prompt") ? "the second part" : "the first part");
                    if (request.path == "/v1/dictate")
                        return textReply("hello from the cloud");
                    return ScriptedReply::json("{}");
                });
            }
        } else if (scenario.startsWith(QLatin1String("xai"))) {
            state.preferences().setSttProvider(STTProvider::grok);
            answerStreams(rig.stream, scenario == QLatin1String("xai empty failed") ? "" : "hello from the xai stream");
            if (scenario == QLatin1String("xai batch"))
                state.preferences().setTranscriptionEngine(TranscriptionEngine::batch);
            if (scenario == QLatin1String("xai refused"))
                rig.stream.refuseUpgrades(401);
            if (scenario == QLatin1String("xai empty failed"))
                rig.reply("/v1/stt", ScriptedReply::json("{\"error\":\"down\"}", 500));
        } else if (scenario.startsWith(QLatin1String("deepgram"))) {
            state.preferences().setSttProvider(STTProvider::deepgram);
            answerStreams(rig.stream, "hello from the deepgram stream");
            for (int i = 0; i < 60; ++i)
                state.manualWords().addHint(QStringLiteral("Term%1").arg(i));
            if (scenario == QLatin1String("deepgram batch"))
                state.preferences().setTranscriptionEngine(TranscriptionEngine::batch);
        } else if (scenario.startsWith(QLatin1String("groq"))) {
            state.preferences().setSttProvider(scenario == QLatin1String("groq large") ? STTProvider::groqLargeV3
                                                                         : STTProvider::groqTurbo);
            if (scenario == QLatin1String("groq cleaned")) {
                state.preferences().setCleanerEngine(CleanupEngine::groq);
                state.preferences().setCleanupLevel(CleanupLevel::light);
            }
        } else if (scenario == QLatin1String("office")) {
            state.preferences().setSttProvider(STTProvider::officeServer);
        } else if (scenario.startsWith(QLatin1String("whisper"))) {
            state.preferences().setSttProvider(STTProvider::whisperLocal);
            rig.platform.whisperEngine->setResults({QStringLiteral("hello from this machine")});
            if (scenario == QLatin1String("whisper"))
                test::placeWhisperModel();
        }
        if (scenario == QLatin1String("cloud instant")) {
            // Long enough for a pause cut: the first part goes up while the user still speaks.
            QVERIFY(rig.pressKey());
            rig.speak(5.5, loud);
            rig.speak(1.0, 0.0);
            QTRY_VERIFY_WITH_TIMEOUT(!rig.requestsTo("/v1/segment").isEmpty(), 10000);
            rig.speak(1.5, loud);
            rig.releaseKey();
            seconds = 8.0;
        } else {
            dictate();
        }

        const DictationStateKind expected = error.isEmpty() ? DictationStateKind::success : DictationStateKind::error;
        QVERIFY2(rig.waitForOutcome(expected), qPrintable(state.errorMessage()));
        for (const QByteArray &path : std::as_const(paths))
            QVERIFY2(!rig.requestsTo(path).isEmpty(), path.constData());
        if (error.isEmpty()) {
            QTRY_COMPARE(rig.pasted, QStringList{pasted});
            QCOMPARE(state.history().entries().size(), 1);
            QCOMPARE(state.history().entries().first().text, pasted);
            QCOMPARE(state.history().entries().first().durationSeconds.value_or(0), seconds);
        } else {
            QCOMPARE(state.errorMessage(), error);
            QVERIFY(rig.pasted.isEmpty());
            QVERIFY(state.history().entries().isEmpty());
        }
        // The outcome is shown, then the app is ready for the next take.
        QTRY_COMPARE(state.state().kind, DictationStateKind::idle);
        QCOMPARE(rig.dictation().phase(), DictationCoordinator::Phase::idle);

        if (scenario == QLatin1String("cloud batch")) {
            // Edit learning watches the field the text went into.
            QVERIFY(rig.dictation().editLearning().snapshot());
            QCOMPARE(rig.dictation().editLearning().snapshot()->pastedText, pasted);
            const RecordedRequest upload = rig.requestsTo("/v1/dictate").first();
            QCOMPARE(upload.header("Authorization"), QByteArray("Bearer cloud-token"));
        }
        if (scenario == QLatin1String("deepgram stream")) {
            // 50 of the 60 words, in vocabulary order, and no language: Deepgram detects it.
            QStringList keyterms;
            QString language;
            for (const auto &[name, value] : rig.stream.upgradeRequests().first().queryItems()) {
                if (name == QLatin1String("keyterm"))
                    keyterms.append(value);
                if (name == QLatin1String("language"))
                    language = value;
            }
            QCOMPARE(keyterms, state.allVocabulary().mid(0, 50));
            QCOMPARE(language, QStringLiteral("multi"));
        }
        if (scenario.startsWith(QLatin1String("groq"))) {
            // "auto" leaves the language out, so Whisper detects it.
            const RecordedRequest upload = rig.requestsTo("/openai/v1/audio/transcriptions").first();
            QVERIFY(!upload.part("language"));
            const QByteArray model = scenario == QLatin1String("groq large") ? "whisper-large-v3"
                                                                              : "whisper-large-v3-turbo";
            QCOMPARE(upload.part("model")->data, model);
        }
        if (scenario == QLatin1String("xai stream") || scenario == QLatin1String("deepgram stream")) {
            QCOMPARE(rig.stream.upgradeRequests().size(), 1);
            QVERIFY(rig.requestsTo("/v1/stt").isEmpty());
            QVERIFY(rig.requestsTo("/v1/listen").isEmpty());
        }
    }

    // Escape while the take records: back to idle at once, nothing uploaded, pasted or kept. The
    // connection the upload would have used was opened while the user spoke, and nothing was sent.
    void escapeCancels()
    {
        DictationRig &rig = *m_rig;
        rig.make();
        rig.state().preferences().setInstantPipelineEnabled(false);
        rig.reply("/v1/dictate", textReply("never"));
        QVERIFY(rig.pressKey());
        rig.speak(0.5, loud);
        QTRY_COMPARE(rig.server.connectionCount(), 1);
        rig.platform.keySource->down(KeyCode::escape);
        QTRY_COMPARE(rig.state().state().kind, DictationStateKind::idle);
        QCOMPARE(rig.state().liveCaption(), QString());
        rig.platform.keySource->up(KeyCode::escape);
        rig.releaseKey();
        QTest::qWait(300);
        QCOMPARE(rig.server.requestCount(), 0);
        QVERIFY(rig.pasted.isEmpty());
        QVERIFY(rig.state().history().entries().isEmpty());
        QCOMPARE(rig.dictation().phase(), DictationCoordinator::Phase::idle);
    }

    // A busy machine: the main thread is held a second when the key goes down and again when it
    // comes up (or from before the key-down to after the key-up), while the microphone hands its
    // audio over in 50 ms pieces with a pause at the key-up. The keys are read on a thread of
    // their own. The take holds what was said from the key-down to the key-up, and nothing said
    // after the key-up reaches the provider.
    void aHeldMainThreadLosesNoSpeech_data()
    {
        QTest::addColumn<bool>("streams");
        QTest::addColumn<bool>("heldThroughout"); // the main thread hears the key-down after the key-up
        QTest::newRow("uploaded when the key comes up") << false << false;
        QTest::newRow("streamed while the key is held") << true << false;
        QTest::newRow("uploaded, the main thread held all along") << false << true;
        QTest::newRow("streamed, the main thread held all along") << true << true;
    }

    void aHeldMainThreadLosesNoSpeech()
    {
        using namespace std::chrono;
        QFETCH(bool, streams);
        QFETCH(bool, heldThroughout);
        DictationRig &rig = *m_rig;
        // Quiet speech while the key is held, loud speech after it.
        std::atomic<double> keyUpSecond = 1e9;
        rig.platform.captureSource->captureLive([&keyUpSecond](double t) {
            return float((t < keyUpSecond ? 0.1 : 0.5) * (int(t * 16000) % 2 ? -1 : 1));
        });
        rig.make();
        AppState &state = rig.state();
        state.preferences().setInstantPipelineEnabled(false);
        if (streams) {
            state.preferences().setSttProvider(STTProvider::deepgram);
            answerStreams(rig.stream, "held but heard");
        } else {
            state.preferences().setSttProvider(STTProvider::officeServer);
            rig.reply("/transcribe", textReply("held but heard"));
        }

        const auto keyDown = steady_clock::now();
        std::thread([&rig] { rig.platform.keySource->down(KeyCode::leftOption); }).join();
        QThread::msleep(1000); // the main thread is busy
        if (!heldThroughout) {
            QTRY_COMPARE(rig.dictation().phase(), DictationCoordinator::Phase::recording);
            QTest::qWait(400);
        }

        const std::optional<steady_clock::time_point> began = rig.platform.captureSource->liveStartedAt();
        QVERIFY(began);
        // The microphone opened at the key-down, not once the main thread got to it.
        QVERIFY2(*began - keyDown < 500ms,
                 qPrintable(QStringLiteral("the capture began %1 ms after the key went down")
                                .arg(duration_cast<milliseconds>(*began - keyDown).count())));
        const auto keyUp = steady_clock::now() + 20ms;
        keyUpSecond = duration<double>(keyUp - *began).count();
        std::this_thread::sleep_until(keyUp);
        rig.platform.captureSource->pauseDelivery(600ms);
        std::thread([&rig, keyUp] {
            rig.platform.keySource->send({KeyEvent::Kind::up, KeyCode::leftOption, 1, false, keyUp});
        }).join();
        QThread::msleep(1000); // busy again

        QVERIFY2(rig.waitForOutcome(DictationStateKind::success), qPrintable(state.errorMessage()));
        const double held = keyUpSecond;
        QVERIFY2(std::abs(rig.dictation().lastRecordingDuration() - held) < 0.03,
                 qPrintable(QStringLiteral("%1 s recorded of %2 s held").arg(rig.dictation().lastRecordingDuration()).arg(held)));

        // What reached the provider: all quiet, none of the loud speech after the key.
        QByteArray sent;
        if (streams) {
            for (const WebSocketFrame &frame : rig.stream.receivedFrames()) {
                if (frame.type == WebSocketFrame::Type::binary)
                    sent += frame.data;
            }
        } else {
            const QList<RecordedRequest> uploads = rig.requestsTo("/transcribe");
            QCOMPARE(uploads.size(), 1);
            const qsizetype wav = uploads.first().body.indexOf("RIFF");
            QVERIFY(wav >= 0);
            sent = uploads.first().body.mid(wav + 44, qFromLittleEndian<quint32>(uploads.first().body.constData() + wav + 40));
        }
        QVERIFY2(std::abs(sent.size() / 32000.0 - held) < 0.03, qPrintable(QString::number(sent.size())));
        qint16 loudest = 0;
        for (qsizetype i = 0; i + 1 < sent.size(); i += 2)
            loudest = std::max<qint16>(loudest, qint16(std::abs(qFromLittleEndian<qint16>(sent.constData() + i))));
        QVERIFY2(loudest < 0.2 * 32768, qPrintable(QString::number(loudest)));
    }

    // The key opens the microphone before the main thread hears it: the one the settings chose.
    void theKeyOpensTheChosenMicrophone()
    {
        DictationRig &rig = *m_rig;
        const AudioCaptureSource::Device usb{QStringLiteral("usb-mic"), QStringLiteral("USB microphone")};
        rig.platform.deviceListing->deviceList.append(FakeAudioDeviceListing::microphone(2, usb.uid, usb.name));
        rig.platform.captureSource->devices.append(usb);
        rig.make();
        rig.state().preferences().setInstantPipelineEnabled(false);
        rig.state().preferences().setInputDeviceUID(usb.uid);
        rig.reply("/v1/dictate", textReply("from the usb microphone"));
        std::thread([&rig] { rig.platform.keySource->down(KeyCode::leftOption); }).join();
        QThread::msleep(300); // the main thread is busy while the microphone opens
        QTRY_COMPARE(rig.dictation().phase(), DictationCoordinator::Phase::recording);
        QCOMPARE(rig.platform.captureSource->openedDevices().size(), 1);
        QCOMPARE(rig.platform.captureSource->openedDevices().first().uid, usb.uid);
        rig.speak(0.5, loud);
        rig.releaseKey();
        QVERIFY(rig.waitForOutcome(DictationStateKind::success));
    }

    // Quitting at any moment of a take tears the app down cleanly: late completions of the upload
    // or the clean-up find nothing freed.
    void quitDuringATake_data()
    {
        QTest::addColumn<QString>("stage");
        for (const char *stage : {"recording", "upload", "live stream", "clean-up", "paste", "restore"})
            QTest::newRow(stage) << QString::fromLatin1(stage);
    }
    void quitDuringATake()
    {
        QFETCH(QString, stage);
        DictationRig &rig = *m_rig;
        rig.reply("/openai/v1/audio/transcriptions", textReply("hello from groq").after(stage == "upload" ? 700ms : 0ms));
        rig.reply("/v1/chat/completions", ScriptedReply::chatCompletion(QStringLiteral("Hello from Groq.")).after(700ms));
        answerStreams(rig.stream, "hello from the stream");
        rig.make();
        AppState &state = rig.state();
        state.preferences().setInstantPipelineEnabled(false);
        state.preferences().setSttProvider(stage == "live stream" ? STTProvider::deepgram : STTProvider::groqTurbo);
        if (stage == "clean-up") {
            state.preferences().setCleanerEngine(CleanupEngine::groq);
            state.preferences().setCleanupLevel(CleanupLevel::light);
        }
        QVERIFY(rig.pressKey());
        rig.speak(0.5, loud);
        if (stage != "recording" && stage != "live stream")
            rig.releaseKey();
        if (stage == "upload")
            QTRY_VERIFY(!rig.requestsTo("/openai/v1/audio/transcriptions").isEmpty());
        else if (stage == "clean-up")
            QTRY_VERIFY(!rig.requestsTo("/v1/chat/completions").isEmpty());
        else if (stage == "live stream")
            QTRY_VERIFY(rig.stream.openConnectionCount() > 0);
        else if (stage == "paste" || stage == "restore")
            QTRY_VERIFY(!rig.pasted.isEmpty());
        if (stage == "restore")
            QTest::qWait(150); // the clipboard is being put back
        rig.root.reset();
        QTest::qWait(1500); // what was in flight completes into the void
    }

    // Signed in while the keyring refuses to store the session: the cloud take uses the session
    // in memory, and the unsaved session is logged and shown.
    void cloudTakeWithASessionTheKeyringRefused()
    {
        DictationRig &rig = *m_rig;
        FakeAuthServer auth;
        QVERIFY(auth.listen());
        auth.addUser(QStringLiteral("a@b.c"), QStringLiteral("password1"));
        QVERIFY(useAuthServer(auth));
        QVERIFY(rig.platform.keychain->remove(KeychainAccounts::service, KeychainAccounts::qorCloudToken));
        rig.keychainStore = std::make_shared<RefusingKeychainStore>(rig.platform.keychain);
        rig.reply("/v1/dictate", textReply("hello from the cloud"));
        rig.make();
        rig.state().preferences().setInstantPipelineEnabled(false);
        rig.state().preferences().setSttProvider(STTProvider::qorCloud);

        AuthSession &session = rig.root->authSession();
        QVERIFY(signIn(session));
        QVERIFY(!session.isSessionSaved());
        const auto entries = rig.platform.logSink->entries();
        QCOMPARE(std::count_if(entries.cbegin(), entries.cend(), [](const auto &entry) {
                     return entry.message.startsWith(QLatin1String("sign-in: the keyring did not store the session"));
                 }), 1);

        dictate();
        QVERIFY(rig.waitForOutcome(DictationStateKind::success));
        QTRY_COMPARE(rig.pasted, QStringList{QStringLiteral("hello from the cloud")});
        const QList<RecordedRequest> uploads = rig.requestsTo("/v1/dictate");
        QCOMPARE(uploads.size(), 1);
        QVERIFY(uploads.first().header("Authorization").endsWith(session.tokens()->accessToken.toUtf8()));
    }

    // The build's default provider in a build that cannot sign in: the take fails, and what the user
    // reads says what to do, on the instant path and the whole-take upload alike.
    void cloudTakeWithoutAnAccountService_data()
    {
        QTest::addColumn<bool>("instant");
        QTest::newRow("whole take") << false;
        QTest::newRow("instant segments") << true;
    }

    void cloudTakeWithoutAnAccountService()
    {
        QFETCH(bool, instant);
        DictationRig &rig = *m_rig;
        QVERIFY(rig.platform.keychain->remove(KeychainAccounts::service, KeychainAccounts::qorCloudToken));
        rig.make();
        QVERIFY(!rig.root->authSession().hasAccountService());
        rig.state().preferences().setInstantPipelineEnabled(instant);
        rig.state().preferences().setSttProvider(STTProvider::qorCloud);
        dictate(instant ? 3.0 : 1.0);
        QVERIFY(rig.waitForOutcome(DictationStateKind::error));
        QCOMPARE(rig.state().state().message, CustomerError::noAccountService());
        QVERIFY(rig.requestsTo("/v1/dictate").isEmpty());
    }

    // Before any take, the status (the tray's line, the sidebar's card) says what the chosen
    // provider lacks; a take that fails for it names the provider, the keyring entry it reads and
    // the README's section. Over provider × key stored or not × account service.
    void providerReadiness_data()
    {
        QTest::addColumn<STTProvider>("provider");
        QTest::addColumn<bool>("keyStored");
        QTest::addColumn<bool>("accountService");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("error"); // what the take's error says; none: no take
        const QString ready = QStringLiteral("Ready · hold left Alt");
        const QString keys = QStringLiteral("\u201CProvider API keys\u201D");
        const auto entry = [](const char *account) {
            return QStringLiteral("account %1 of service com.orlwen.Murvane").arg(QLatin1String(account));
        };
        QTest::newRow("xAI, key") << STTProvider::grok << true << false << ready << QStringList{};
        QTest::newRow("xAI, no key") << STTProvider::grok << false << false
                                     << "Can't transcribe · no xAI key in the keyring"
                                     << QStringList{"xAI has no key", entry("xai-api-key"), keys};
        QTest::newRow("Deepgram, key, account service") << STTProvider::deepgram << true << true << ready
                                                        << QStringList{};
        QTest::newRow("Deepgram, no key, account service")
            << STTProvider::deepgram << false << true << "Can't transcribe · no Deepgram key in the keyring"
            << QStringList{"Deepgram has no key", entry("deepgram-api-key"), keys};
        QTest::newRow("Groq, no key") << STTProvider::groqLargeV3 << false << false
                                      << "Can't transcribe · no Groq key in the keyring"
                                      << QStringList{"Groq has no key", entry("groq-api-key"), keys};
        QTest::newRow("office server, no token") << STTProvider::officeServer << false << false
                                                 << "Can't transcribe · no office server token in the keyring"
                                                 << QStringList{"The office server has no token",
                                                                entry("office-server-token"), keys};
        QTest::newRow("cloud, stored token") << STTProvider::qorCloud << true << false << ready << QStringList{};
        QTest::newRow("cloud, no account service")
            << STTProvider::qorCloud << false << false << "Can't transcribe · this build can't sign in to the Murvane cloud"
            << QStringList{"can't sign in to its cloud", "\u201CChoosing the providers\u201D"};
        QTest::newRow("cloud, signed out") << STTProvider::qorCloud << false << true
                                           << "Can't transcribe · sign in to use the Murvane cloud"
                                           << QStringList{"Please sign in again."};
        QTest::newRow("cloud, signed out, stored token") << STTProvider::qorCloud << true << true << ready
                                                         << QStringList{};
        QTest::newRow("on-device, no model") << STTProvider::whisperLocal << false << false
                                             << "Can't transcribe · no on-device model"
                                             << QStringList{"the on-device model is missing",
                                                            "\u201COn-device transcription (Whisper)\u201D"};
    }

    void providerReadiness()
    {
        QFETCH(STTProvider, provider);
        QFETCH(bool, keyStored);
        QFETCH(bool, accountService);
        QFETCH(QString, status);
        QFETCH(QStringList, error);
        DictationRig &rig = *m_rig;
        FakeAuthServer auth;
        if (accountService) {
            QVERIFY(auth.listen());
            QVERIFY(useAuthServer(auth));
        }
        if (!keyStored) {
            const std::optional<ProviderKey> key = ProviderReadiness::keyOf(provider);
            const QString account = key ? key->account : KeychainAccounts::qorCloudToken;
            QVERIFY(rig.platform.keychain->remove(KeychainAccounts::service, account));
        }
        rig.make();
        QCOMPARE(rig.root->authSession().hasAccountService(), accountService);
        rig.state().preferences().setInstantPipelineEnabled(false);
        rig.state().preferences().setSttProvider(provider);
        QTRY_COMPARE(captionsLiveCaption(rig.state()).statusLine, status);
        const MainWindowShell window(rig.state(), rig.root->permissions(), rig.root->mainRouter(), nullptr);
        const SidebarModel &sidebar = *window.sidebar();
        QCOMPARE(sidebar.statusWord(), status.startsWith(QLatin1String("Ready")) ? QStringLiteral("Ready")
                                                                                 : QStringLiteral("Can't transcribe"));
        if (error.isEmpty())
            return;

        dictate();
        QVERIFY(rig.waitForOutcome(DictationStateKind::error));
        const QString message = rig.state().state().message;
        for (const QString &part : std::as_const(error))
            QVERIFY2(message.contains(part), qPrintable(message));
        QCOMPARE(captionsLiveCaption(rig.state()).statusLine, status);
    }

    // A key taken out of the keyring after the last check: the take that fails for it names it,
    // and the status says so from then on.
    void aKeyGoneSinceTheLastCheck()
    {
        DictationRig &rig = *m_rig;
        rig.make();
        rig.state().preferences().setInstantPipelineEnabled(false);
        rig.state().preferences().setSttProvider(STTProvider::deepgram);
        rig.state().preferences().setTranscriptionEngine(TranscriptionEngine::batch);
        QSignalSpy checked(&rig.root->providerReadiness(), &ProviderReadinessWatch::checked);
        QVERIFY(checked.wait());
        QCOMPARE(captionsLiveCaption(rig.state()).statusLine, QStringLiteral("Ready · hold left Alt"));
        QVERIFY(rig.platform.keychain->remove(KeychainAccounts::service, KeychainAccounts::deepgramApiKey));
        dictate();
        QVERIFY(rig.waitForOutcome(DictationStateKind::error));
        QVERIFY(rig.state().state().message.contains(QLatin1String("account deepgram-api-key")));
        QTRY_COMPARE(captionsLiveCaption(rig.state()).statusLine,
                     QStringLiteral("Can't transcribe · no Deepgram key in the keyring"));
    }

    // A session bus with no Secret Service proves no key missing, nor that nothing is: the status
    // says no keyring service answers. (Every other state: KeyringReadinessTest.)
    void aKeyringThatDoesNotAnswerClaimsNothing()
    {
        class SilentKeychain final : public KeychainStore {
        public:
            Status<KeychainError> set(const QByteArray &, const QString &, const QString &) override { return refused(); }
            Result<std::optional<QByteArray>, KeychainError> get(const QString &, const QString &) override
            {
                return Failure{KeychainError{KeychainError::Unavailable, QStringLiteral("no Secret Service")}};
            }
            Status<KeychainError> remove(const QString &, const QString &) override { return refused(); }

        private:
            static Status<KeychainError> refused()
            {
                return Failure{KeychainError{KeychainError::Unavailable, QStringLiteral("no Secret Service")}};
            }
        };
        DictationRig &rig = *m_rig;
        rig.keychainStore = std::make_shared<SilentKeychain>();
        rig.make();
        QSignalSpy checked(&rig.root->providerReadiness(), &ProviderReadinessWatch::checked);
        rig.state().preferences().setSttProvider(STTProvider::deepgram);
        QVERIFY(checked.wait());
        QCOMPARE(rig.state().providerReadiness().need, ProviderReadiness::Need::keyringService);
        QCOMPARE(captionsLiveCaption(rig.state()).statusLine,
                 QStringLiteral("Can't transcribe · no keyring service answers"));
    }

    // Clean-up on, with an engine whose key is missing: the settings page says it is skipped, where
    // the level is chosen. Not when the key is there, clean-up is off, or the provider's own server
    // cleans.
    void cleanupNotice_data()
    {
        QTest::addColumn<STTProvider>("provider");
        QTest::addColumn<CleanupLevel>("level");
        QTest::addColumn<CleanupEngine>("engine");
        QTest::addColumn<QString>("notice"); // a part of it; empty: none
        QTest::newRow("xAI engine, no key") << STTProvider::deepgram << CleanupLevel::light << CleanupEngine::grok
                                            << "Clean-up is skipped: xAI has no key in the keyring (account xai-api-key";
        QTest::newRow("Groq engine, key") << STTProvider::deepgram << CleanupLevel::medium << CleanupEngine::groq
                                          << QString();
        QTest::newRow("clean-up off") << STTProvider::deepgram << CleanupLevel::off << CleanupEngine::grok << QString();
        QTest::newRow("the cloud cleans") << STTProvider::qorCloud << CleanupLevel::light << CleanupEngine::grok
                                          << QString();
    }

    void cleanupNotice()
    {
        QFETCH(STTProvider, provider);
        QFETCH(CleanupLevel, level);
        QFETCH(CleanupEngine, engine);
        QFETCH(QString, notice);
        DictationRig &rig = *m_rig;
        QVERIFY(rig.platform.keychain->remove(KeychainAccounts::service, KeychainAccounts::xaiApiKey));
        rig.make();
        SettingsPageModel page;
        page.setAppState(&rig.state());
        QSignalSpy checked(&rig.root->providerReadiness(), &ProviderReadinessWatch::checked);
        rig.state().preferences().setSttProvider(provider);
        rig.state().preferences().setCleanerEngine(engine);
        rig.state().preferences().setCleanupLevel(level);
        QTRY_VERIFY(checked.count() >= 1);
        QTest::qWait(50);
        if (notice.isEmpty())
            QCOMPARE(page.cleanupNotice(), QString());
        else
            QVERIFY2(page.cleanupNotice().startsWith(notice), qPrintable(page.cleanupNotice()));
    }

    // The cloud refuses the token of a session the app believed valid: the take asks for a sign-in,
    // and the session is gone, so the account row no longer says "Signed in".
    void refusedSessionIsForgotten()
    {
        DictationRig &rig = *m_rig;
        FakeAuthServer auth;
        QVERIFY(auth.listen());
        auth.addUser(QStringLiteral("a@b.c"), QStringLiteral("password1"));
        QVERIFY(useAuthServer(auth));
        rig.reply("/v1/dictate", ScriptedReply::json("{\"error\":\"unauthorized\"}", 401));
        rig.make();
        rig.state().preferences().setInstantPipelineEnabled(false);
        rig.state().preferences().setSttProvider(STTProvider::qorCloud);
        AuthSession &session = rig.root->authSession();
        QVERIFY(signIn(session));
        const MainWindowShell window(rig.state(), rig.root->permissions(), rig.root->mainRouter(), nullptr);
        const SidebarModel &sidebar = *window.sidebar();
        QVERIFY(sidebar.signedIn());
        QSignalSpy row(&sidebar, &SidebarModel::accountChanged);

        dictate();
        QVERIFY(rig.waitForOutcome(DictationStateKind::error));
        QCOMPARE(rig.state().state().message, QStringLiteral("Please sign in again."));
        QVERIFY(rig.requestsTo("/v1/dictate").first().header("Authorization").endsWith(auth.lastAccessToken().toUtf8()));
        QVERIFY(!session.isSignedIn());
        QVERIFY(row.count() >= 1);
        QVERIFY(!sidebar.signedIn());
        QCOMPARE(sidebar.accountName(), QStringLiteral("Not signed in"));
        QTRY_VERIFY(!rig.platform.keychain->get(KeychainAccounts::service, KeychainAccounts::qorCloudSession).value());
    }

    // What the user dictates never reaches the journal, which other administrators can read: the
    // take's words are in no entry the journal sink receives, on any path, nor when a reply that
    // holds them cannot be read.
    void dictatedTextStaysOutOfTheJournal_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<bool>("pastes");
        QTest::newRow("cloud upload") << "cloud" << true;
        QTest::newRow("xAI stream") << "xai" << true;
        QTest::newRow("office server") << "office" << true;
        QTest::newRow("reply that does not decode") << "undecodable" << false;
    }

    void dictatedTextStaysOutOfTheJournal()
    {
        QFETCH(QString, scenario);
        QFETCH(bool, pastes);
        DictationRig &rig = *m_rig;
        const QByteArray words = "violet harbour nineteen";
        rig.reply("/v1/dictate", textReply(words));
        rig.reply("/transcribe", scenario == QLatin1String("undecodable") ? ScriptedReply::text("{\"txt\": \"" + words + "\"")
                                                                          : textReply(words));
        answerStreams(rig.stream, words);
        rig.make();
        AppState &state = rig.state();
        state.preferences().setInstantPipelineEnabled(false);
        if (scenario == QLatin1String("cloud"))
            state.preferences().setSttProvider(STTProvider::qorCloud);
        else if (scenario == QLatin1String("xai"))
            state.preferences().setSttProvider(STTProvider::grok);
        else
            state.preferences().setSttProvider(STTProvider::officeServer);

        dictate();
        QVERIFY(rig.waitForOutcome(pastes ? DictationStateKind::success : DictationStateKind::error));
        QTRY_COMPARE(rig.pasted, pastes ? QStringList{QString::fromUtf8(words)} : QStringList());
        const auto entries = rig.platform.logSink->entries();
        QVERIFY(std::any_of(entries.cbegin(), entries.cend(), [](const auto &entry) {
            return entry.message.contains(QLatin1String("<private>"));
        }));
        for (const auto &entry : entries) {
            for (const QString &word : {QStringLiteral("violet"), QStringLiteral("harbour"), QStringLiteral("nineteen")})
                QVERIFY2(!entry.message.contains(word, Qt::CaseInsensitive), qPrintable(entry.message));
        }
    }

    // A key press while the take is processing starts nothing; the take ends as usual.
    void secondTakeWhileProcessingIsIgnored()
    {
        DictationRig &rig = *m_rig;
        rig.make();
        rig.state().preferences().setInstantPipelineEnabled(false);
        rig.reply("/v1/dictate", textReply("only once").after(800ms));
        dictate();
        QTRY_COMPARE(rig.state().state().kind, DictationStateKind::processing);
        const qint64 generation = rig.dictation().generation();
        rig.platform.keySource->down(KeyCode::leftOption);
        QTest::qWait(250);
        rig.releaseKey();
        QCOMPARE(rig.dictation().generation(), generation);
        QCOMPARE(rig.state().state().kind, DictationStateKind::processing);
        QVERIFY(rig.waitForOutcome(DictationStateKind::success));
        QTRY_COMPARE(rig.pasted, QStringList{QStringLiteral("only once")});
        QCOMPARE(rig.state().history().entries().size(), 1);
        QCOMPARE(rig.platform.captureSource->openedDevices().size(), 1);
    }

    // The transcript of a take cancelled while it processed arrives late and is dropped.
    void supersededResultIsDropped()
    {
        DictationRig &rig = *m_rig;
        rig.make();
        rig.state().preferences().setInstantPipelineEnabled(false);
        rig.reply("/v1/dictate", textReply("too late").after(500ms));
        dictate();
        QTRY_VERIFY(!rig.requestsTo("/v1/dictate").isEmpty());
        rig.dictation().handleCancel();
        QCOMPARE(rig.state().state().kind, DictationStateKind::idle);
        QTest::qWait(1000);
        QVERIFY(rig.pasted.isEmpty());
        QVERIFY(rig.state().history().entries().isEmpty());
        QCOMPARE(rig.state().state().kind, DictationStateKind::idle);
    }

    // Alt+Tab, or Alt with a mouse button (moving a window), within the first moments: no take
    // was ever shown, no request, no trace; the last paste's edits are still checked by the next
    // real take.
    void altChordLeavesNoTrace_data()
    {
        QTest::addColumn<bool>("mouse");
        QTest::newRow("another key") << false;
        QTest::newRow("a mouse button") << true;
    }

    void altChordLeavesNoTrace()
    {
        QFETCH(bool, mouse);
        DictationRig &rig = *m_rig;
        rig.platform.frontmostApplications->frontmost =
            RunningApplication{4242, QStringLiteral("mousepad"), QStringLiteral("Mousepad")};
        rig.make();
        rig.state().preferences().setInstantPipelineEnabled(false);
        rig.reply("/v1/dictate", textReply("before the shortcut"));
        dictate();
        QVERIFY(rig.waitForOutcome(DictationStateKind::success));
        QTRY_COMPARE(rig.dictation().phase(), DictationCoordinator::Phase::idle);
        QVERIFY(rig.dictation().editLearning().snapshot()); // the paste waits for its check
        const int requestsBefore = rig.server.requestCount();

        QSignalSpy stateChanges(&rig.state(), &AppState::stateChanged);
        QSignalSpy phases(&rig.dictation(), &DictationCoordinator::phaseChanged);
        rig.platform.keySource->down(KeyCode::leftOption);
        QTRY_COMPARE(rig.dictation().phase(), DictationCoordinator::Phase::arming);
        if (mouse) {
            rig.platform.mouseMonitor->press();
        } else {
            rig.platform.keySource->down(DictationRig::tabKey);
            rig.platform.keySource->up(DictationRig::tabKey);
        }
        // Alt stays down well past the moment a take would show.
        QTRY_COMPARE(rig.dictation().phase(), DictationCoordinator::Phase::idle);
        QTest::qWait(400);
        QCOMPARE(stateChanges.count(), 0);
        rig.releaseKey();
        QTest::qWait(100);
        QCOMPARE(rig.dictation().phase(), DictationCoordinator::Phase::idle);
        QCOMPARE(phases.count(), 2); // arming, then idle
        QCOMPARE(rig.server.requestCount(), requestsBefore);
        QCOMPARE(rig.state().history().entries().size(), 1);
        QTRY_COMPARE(rig.platform.captureSource->runningSessions(), 0);
        QVERIFY(rig.dictation().editLearning().snapshot()); // not consumed by the shortcut

        // The next real take works as usual, and checks the edits.
        rig.pasted.clear();
        rig.reply("/v1/dictate", textReply("after the shortcut"));
        QVERIFY(rig.pressKey());
        QVERIFY(!rig.dictation().editLearning().snapshot());
        rig.speak(1.0, loud);
        rig.releaseKey();
        QVERIFY(rig.waitForOutcome(DictationStateKind::success));
        QTRY_COMPARE(rig.pasted, QStringList{QStringLiteral("after the shortcut")});
    }

    // Alt tapped for a shortcut while the main thread is busy: it hears the key-down only after
    // the key-up, and still takes it for a tap by the key's own times.
    void aTapHeardLateStaysAShortcut()
    {
        using namespace std::chrono;
        DictationRig &rig = *m_rig;
        rig.make();
        rig.state().preferences().setInstantPipelineEnabled(false);
        QSignalSpy stateChanges(&rig.state(), &AppState::stateChanged);
        std::thread([&rig] {
            rig.platform.keySource->down(KeyCode::leftOption);
            std::this_thread::sleep_for(60ms);
            rig.platform.keySource->up(KeyCode::leftOption);
        }).join();
        QThread::msleep(500); // the main thread is busy
        QTest::qWait(400);
        QCOMPARE(rig.dictation().phase(), DictationCoordinator::Phase::idle);
        QCOMPARE(stateChanges.count(), 0);
        QCOMPARE(rig.server.requestCount(), 0);
        QTRY_COMPARE(rig.platform.captureSource->runningSessions(), 0);
    }

    // What was said while Alt might still have been a shortcut reaches the provider: from the
    // key-down on, before the main thread has heard the key, and while the take arms.
    void audioFromKeyDownIsKept()
    {
        DictationRig &rig = *m_rig;
        rig.make();
        rig.state().preferences().setSttProvider(STTProvider::deepgram);
        answerStreams(rig.stream, "early words");
        QList<DictationCoordinator::Phase> phases;
        QObject watching;
        connect(&rig.dictation(), &DictationCoordinator::phaseChanged, &watching,
                [&] { phases.append(rig.dictation().phase()); });
        rig.platform.keySource->down(KeyCode::leftOption);
        // The key's own path opens the microphone; the main thread, busy, hears the key later.
        QDeadlineTimer opened(10000);
        while (rig.platform.captureSource->runningSessions() == 0 && !opened.hasExpired())
            QThread::msleep(5);
        QCOMPARE(rig.platform.captureSource->runningSessions(), 1);
        QCOMPARE(rig.dictation().phase(), DictationCoordinator::Phase::idle);
        rig.speak(0.5, loud);
        QTRY_VERIFY(phases.contains(DictationCoordinator::Phase::arming));
        rig.speak(0.5, loud);
        QTRY_COMPARE(rig.dictation().phase(), DictationCoordinator::Phase::recording);
        QCOMPARE(phases.mid(0, 2), (QList{DictationCoordinator::Phase::arming, DictationCoordinator::Phase::recording}));
        rig.releaseKey();
        QVERIFY(rig.waitForOutcome(DictationStateKind::success));
        qsizetype streamed = 0;
        for (const WebSocketFrame &frame : rig.stream.receivedFrames()) {
            if (frame.type == WebSocketFrame::Type::binary)
                streamed += frame.data.size();
        }
        QCOMPARE(streamed, qsizetype(32000));
        QCOMPARE(rig.state().history().entries().first().durationSeconds, std::optional<double>(1.0));
    }

    // Takes that never reach a provider: no audio, no microphone, paused.
    void takesWithoutAProvider()
    {
        DictationRig &rig = *m_rig;
        rig.make();
        rig.state().preferences().setInstantPipelineEnabled(false);

        QVERIFY(rig.pressKey());
        rig.releaseKey();
        QVERIFY(rig.waitForOutcome(DictationStateKind::error));
        QCOMPARE(rig.state().errorMessage(), CustomerError::emptyTake());
        QVERIFY(rig.requestsTo("/v1/dictate").isEmpty());
        QTRY_COMPARE(rig.state().state().kind, DictationStateKind::idle);

        // Nothing recorded because the capture was away: the microphone is what the take says.
        rig.platform.captureSource->sessionInterruption = QStringLiteral("the sound server went away");
        QVERIFY(rig.pressKey());
        rig.releaseKey();
        QVERIFY(rig.waitForOutcome(DictationStateKind::error));
        QCOMPARE(rig.state().errorMessage(), CustomerError::microphoneUnavailable(QStringLiteral("the sound server went away")));
        QTRY_COMPARE(rig.state().state().kind, DictationStateKind::idle);
        rig.platform.captureSource->sessionInterruption.reset();

        rig.platform.captureSource->openError =
            AudioCaptureSource::OpenError{AudioCaptureSource::OpenError::Kind::inputFailed, "test", 1, "device busy"};
        rig.platform.keySource->down(KeyCode::leftOption);
        QVERIFY(rig.waitForOutcome(DictationStateKind::error));
        QCOMPARE(rig.state().errorMessage(), CustomerError::microphoneUnavailable(QStringLiteral("device busy")));
        rig.releaseKey();
        QTRY_COMPARE(rig.state().state().kind, DictationStateKind::idle);
        rig.platform.captureSource->openError.reset();

        rig.state().setIsPaused(true);
        const qint64 generation = rig.dictation().generation();
        rig.platform.keySource->down(KeyCode::leftOption);
        QTest::qWait(300);
        rig.releaseKey();
        QCOMPARE(rig.dictation().generation(), generation);
        QCOMPARE(rig.dictation().phase(), DictationCoordinator::Phase::idle);
        QCOMPARE(rig.state().state().kind, DictationStateKind::idle);
    }

    // The key is watched as far as input monitoring reaches, and the status says how far.
    void keyWatchFollowsInputMonitoring_data()
    {
        QTest::addColumn<PermissionStatus>("inputMonitoring");
        QTest::addColumn<PermissionScope>("scope");
        QTest::addColumn<bool>("sourceFails");
        QTest::addColumn<KeyWatch>("watch");
        QTest::newRow("everywhere") << PermissionStatus::granted << PermissionScope::everywhere << false
                                    << KeyWatch::everywhere;
        QTest::newRow("XWayland: X11 windows only")
            << PermissionStatus::granted << PermissionScope::x11WindowsOnly << false << KeyWatch::x11WindowsOnly;
        QTest::newRow("not granted") << PermissionStatus::denied << PermissionScope::everywhere << false
                                     << KeyWatch::needsInputMonitoring;
        QTest::newRow("granted, but the source does not start")
            << PermissionStatus::granted << PermissionScope::everywhere << true << KeyWatch::failed;
    }

    void keyWatchFollowsInputMonitoring()
    {
        QFETCH(PermissionStatus, inputMonitoring);
        QFETCH(PermissionScope, scope);
        QFETCH(bool, sourceFails);
        QFETCH(KeyWatch, watch);
        DictationRig &rig = *m_rig;
        rig.platform.permissionChecker->statuses.inputMonitoring = inputMonitoring;
        rig.platform.permissionChecker->statuses.inputMonitoringScope = scope;
        rig.platform.keySource->failsToStart = sourceFails;
        rig.make();
        QCOMPARE(rig.state().keyWatch(), watch);
        QCOMPARE(rig.dictation().isActive(), isWatched(watch));
        QCOMPARE(rig.platform.keySource->isStarted(), isWatched(watch));
    }

    // No paste keys reach the focused window: the take ends on where its text is and how to paste
    // it, never on plain success; the text stays on the clipboard and in the history. So too when
    // the focus moves where no keys reach between the text's arrival and its chord, and when the
    // window that got the chord never reads the text (the success has given way by then). Should
    // that window read it after all, the take says it pasted and the user's clipboard comes back.
    void unpastedTakeSaysWhereTheTextIs_data()
    {
        QTest::addColumn<bool>("reachesWhenTheTextArrives");
        QTest::addColumn<bool>("chordGoesOut");
        QTest::addColumn<int>("chords");
        QTest::addColumn<bool>("readAfterAll");
        QTest::newRow("no route when the text arrives") << false << false << 0 << false;
        QTest::newRow("no route when the chord is due") << true << false << 1 << false;
        QTest::newRow("the target never reads the text") << true << true << 1 << false;
        QTest::newRow("the target reads it after it was said to be left") << true << true << 1 << true;
    }

    void unpastedTakeSaysWhereTheTextIs()
    {
        QFETCH(bool, reachesWhenTheTextArrives);
        QFETCH(bool, chordGoesOut);
        QFETCH(int, chords);
        QFETCH(bool, readAfterAll);
        DictationRig &rig = *m_rig;
        test::FakeKeyPoster &poster = *rig.platform.keyPoster;
        poster.canPost = reachesWhenTheTextArrives;
        poster.target = 0x2a00007;
        poster.onChord = [&poster, chordGoesOut] { poster.canPost = chordGoesOut; };
        rig.platform.pasteboard->copyFromElsewhere({PasteboardItem{{QStringLiteral("text/plain"), "the user's"}}});
        rig.make();
        rig.state().preferences().setInstantPipelineEnabled(false);
        rig.reply("/v1/dictate", textReply("left for the user"));
        QList<DictationStateKind> shown;
        connect(&rig.state(), &AppState::stateChanged, this, [&] { shown.append(rig.state().stateKind()); });
        dictate();
        QVERIFY(rig.waitForOutcome(DictationStateKind::error));
        QCOMPARE(rig.state().errorMessage(), CustomerError::leftOnClipboard());
        QCOMPARE(rig.state().liveCaption(), CustomerError::leftOnClipboard());
        QTRY_COMPARE(rig.platform.pasteboard->text(), QStringLiteral("left for the user"));
        QCOMPARE(poster.chords, chords);
        QCOMPARE(rig.state().history().entries().first().text, QStringLiteral("left for the user"));
        if (readAfterAll) {
            shown.clear();
            QCOMPARE(rig.platform.pasteboard->readByTarget(PasteboardSelection::clipboard, 0x2a00009),
                     QStringLiteral("left for the user"));
            QVERIFY(rig.waitForOutcome(DictationStateKind::success));
            QCOMPARE(rig.state().errorMessage(), QString());
            const QList<PasteboardItem> users{PasteboardItem{{QStringLiteral("text/plain"), "the user's"}}};
            QTRY_COMPARE(rig.platform.pasteboard->items(), users);
        }
        QTRY_COMPARE(rig.state().state().kind, DictationStateKind::idle);
        QCOMPARE(shown.last(), DictationStateKind::idle);
        QCOMPARE(shown.contains(DictationStateKind::error), !readAfterAll);
        if (!reachesWhenTheTextArrives)
            QVERIFY(!shown.contains(DictationStateKind::success));
        if (!readAfterAll)
            QCOMPARE(rig.platform.pasteboard->text(), QStringLiteral("left for the user"));
    }

    // "Pasted." shows only once the window the chord went to took the text: a target slow to read
    // leaves the take waiting, then ends it with nothing said, and says "Pasted." when the read
    // comes. A verdict that comes after the take's outcome has gone shows without holding the next
    // press: a press during a late "Not pasted here" starts a take.
    void theVerdictFollowsTheTargetsRead_data()
    {
        QTest::addColumn<int>("readAfterMs"); // from the chord; -1: never
        QTest::newRow("the target reads at 300 ms") << 300;
        QTest::newRow("the target reads at 2 s") << 2000;
        QTest::newRow("the target never reads") << -1;
    }
    void theVerdictFollowsTheTargetsRead()
    {
        QFETCH(int, readAfterMs);
        DictationRig &rig = *m_rig;
        test::FakeKeyPoster &poster = *rig.platform.keyPoster;
        poster.target = 0x2a00007;
        bool read = false;
        poster.onChord = [&] {
            if (readAfterMs >= 0)
                QTimer::singleShot(readAfterMs, [&] {
                    rig.platform.pasteboard->readByTarget(PasteboardSelection::clipboard, 0x2a00009);
                    read = true;
                });
        };
        rig.make();
        rig.state().preferences().setInstantPipelineEnabled(false);
        rig.reply("/v1/dictate", textReply("slow to land"));
        bool successBeforeTheRead = false;
        QList<DictationStateKind> shown;
        QObject watching; // goes before what the watch writes to
        connect(&rig.state(), &AppState::stateChanged, &watching, [&] {
            shown.append(rig.state().stateKind());
            successBeforeTheRead |= rig.state().stateKind() == DictationStateKind::success && !read;
        });
        dictate();
        if (readAfterMs >= 0) {
            QVERIFY(rig.waitForOutcome(DictationStateKind::success, 15000));
            QVERIFY(!successBeforeTheRead);
            QCOMPARE(shown.contains(DictationStateKind::error), false);
            QTRY_COMPARE(rig.state().stateKind(), DictationStateKind::idle);
            return;
        }
        // The take ends once the target is late, with nothing said; the verdict comes at the bound.
        QTRY_COMPARE_WITH_TIMEOUT(rig.dictation().phase(), DictationCoordinator::Phase::idle, 5000);
        QCOMPARE(rig.state().stateKind(), DictationStateKind::idle);
        QVERIFY(rig.waitForOutcome(DictationStateKind::error, 15000));
        QCOMPARE(rig.state().errorMessage(), CustomerError::leftOnClipboard());
        QCOMPARE(rig.dictation().phase(), DictationCoordinator::Phase::idle);
        QVERIFY(!shown.contains(DictationStateKind::success));
        // A press while it shows starts the next take.
        QVERIFY(m_rig->pressKey());
        QCOMPARE(rig.state().stateKind(), DictationStateKind::recording);
        m_rig->releaseKey();
    }

    // Every take's word reaches the user, and what it says of the clipboard is what the clipboard
    // holds. The first take's target never reads; the next take starts once the first has ended
    // with nothing said, and its text ends the wait for the first, whose "not pasted" is said after
    // the second's own outcome: the first text is on the clipboard again once the second target
    // has read, not while the second text waits there in turn. A copy of the user's while the
    // first waits: the clipboard holds that copy, and the take says so.
    void everyTakesWordIsSaidTruly_data()
    {
        QTest::addColumn<QString>("then"); // after the first take
        QTest::addColumn<QStringList>("said");
        QTest::addColumn<QString>("clipboard"); // in the end
        QTest::newRow("a second take whose target reads")
            << "second take, read" << QStringList{QStringLiteral("Pasted."), CustomerError::leftOnClipboard()}
            << "first take";
        QTest::newRow("a second take whose target never reads either")
            << "second take, unread"
            << QStringList{CustomerError::notPastedNorOnClipboard(), CustomerError::leftOnClipboard()}
            << " second take"; // spaced from the first
        QTest::newRow("the user copies") << "copy" << QStringList{CustomerError::notPastedNorOnClipboard()}
                                         << "the user's copy";
    }
    void everyTakesWordIsSaidTruly()
    {
        QFETCH(QString, then);
        QFETCH(QStringList, said);
        QFETCH(QString, clipboard);
        DictationRig &rig = *m_rig;
        test::FakeKeyPoster &poster = *rig.platform.keyPoster;
        test::FakePasteboard &board = *rig.platform.pasteboard;
        poster.target = 0x2a00007;
        poster.onChord = [&] {
            if (poster.chords == 2 && then == QLatin1String("second take, read"))
                board.readByTarget(PasteboardSelection::clipboard, 0x2a00009);
        };
        rig.make();
        rig.state().preferences().setInstantPipelineEnabled(false);
        board.copyFromElsewhere({PasteboardItem{{QStringLiteral("text/plain"), "the user's"}}});
        QStringList shown;
        QObject watching; // goes before what the watch writes to
        connect(&rig.state(), &AppState::stateChanged, &watching, [&] {
            const DictationStateKind kind = rig.state().stateKind();
            const QString now = kind == DictationStateKind::success ? QStringLiteral("Pasted.")
                              : kind == DictationStateKind::error   ? rig.state().errorMessage()
                                                                    : QString();
            if (!now.isEmpty() && (shown.isEmpty() || shown.last() != now))
                shown.append(now);
        });

        rig.reply("/v1/dictate", textReply("first take"));
        dictate();
        QTRY_COMPARE_WITH_TIMEOUT(poster.chords, 1, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(rig.dictation().phase(), DictationCoordinator::Phase::idle, 5000);
        QCOMPARE(shown, QStringList());
        if (then == QLatin1String("copy")) {
            board.copyFromElsewhere({PasteboardItem{{test::FakePasteboard::textType, "the user's copy"}}});
        } else {
            rig.reply("/v1/dictate", textReply("second take"));
            dictate();
        }
        QTRY_COMPARE_WITH_TIMEOUT(shown.size(), said.size(), 15000);
        QCOMPARE(shown, said);
        QTRY_COMPARE(rig.state().stateKind(), DictationStateKind::idle);
        QCOMPARE(board.text(), clipboard);
    }

    // A quiet take whose provider still returned words is no speech, not a paste.
    void silentTakeIsNoSpeech()
    {
        DictationRig &rig = *m_rig;
        rig.make();
        rig.state().preferences().setInstantPipelineEnabled(false);
        rig.reply("/v1/dictate", textReply("thank you for watching and please subscribe to the channel now"));
        QVERIFY(rig.pressKey());
        rig.speak(1.0, 0.001);
        rig.releaseKey();
        QVERIFY(rig.waitForOutcome(DictationStateKind::noSpeech));
        QVERIFY(rig.pasted.isEmpty());
        QVERIFY(rig.state().history().entries().isEmpty());
    }
};

QTEST_MAIN(DictationCoordinatorTest)
#include "DictationCoordinatorTest.moc"
#include "Settings/Preferences.h"
