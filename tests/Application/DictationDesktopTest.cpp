// A dictation the way a user makes one, on a real desktop: the app built on the real Linux backends,
// a GTK editor in front with the user's own text on the clipboard, the dictation key held down with
// xdotool while speech plays into a virtual microphone, and the providers answering from loopback.
// The text must land in the editor and the clipboard must hold the user's text again. Needs the
// desktop session (X display with a window manager, session D-Bus with an unlocked keyring, AT-SPI,
// xdotool, xclip, mousepad, PulseAudio, espeak-ng) and fails without it.

#include "App/AppState.h"
#include "App/CustomerError.h"
#include "App/DictationCoordinator.h"
#include "App/Lists/HistoryModel.h"
#include "Application/AppRoot.h"
#include "Application/LaunchWindowPolicy.h"
#include "Application/LinuxPlatformBackends.h"
#include "Application/MurvaneApp.h"
#include "History/HistoryEntry.h"
#include "Audio/AudioFormat.h"
#include "MainWindow/MainWindowController.h"
#include "Platform/AtSpi/AtSpiFocusedTextReader.h"
#include "Settings/Preferences.h"
#include "Settings/SidebarSection.h"
#include "Settings/SettingsStore.h"
#include "Support/AppPaths.h"
#include "Support/KeychainStore.h"
#include "Transcription/PauseSegmenter.h"
#include "Views/LinkedModules.h"
#include "testlib/DesktopCommands.h"
#include "testlib/FakeHttpServer.h"
#include "testlib/FakeWebSocketServer.h"
#include "testlib/GtkEditorDesktopFixture.h"
#include "testlib/PrivatePulseServer.h"
#include "testlib/TakeTally.h"
#include "testlib/WebSocketFrame.h"
#include "testlib/X11ClipboardPrograms.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTest>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <functional>
#include <utility>

using namespace murvane;
using namespace std::chrono_literals;

namespace {

// Loud enough for speech over the virtual microphone; silence and room noise stay far below.
constexpr float speechLevel = 0.04f;

const QString xclip = QStringLiteral("xclip");

// Runs a command with the event loop turning, so this process can answer while it waits: xclip
// reading the clipboard asks its owner, which may be the app in here. What it printed, or none.
std::optional<QByteArray> runServed(const QString &program, const QStringList &arguments, int timeoutMs = 10000)
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForStarted(5000))
        return std::nullopt;
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, timeoutMs)) {
        test::stopProcess(process);
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

// The clipboard's data of one type; text by default.
std::optional<QByteArray> clipboardData(const QString &type)
{
    return runServed(xclip, {QStringLiteral("-out"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
                             QStringLiteral("-target"), type});
}

std::optional<QString> clipboardText()
{
    const auto text = runServed(xclip, {QStringLiteral("-out"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
    return text ? std::optional(QString::fromUtf8(*text)) : std::nullopt;
}

bool xdotool(const QStringList &arguments)
{
    return test::runCommand(QStringLiteral("xdotool"), arguments).has_value();
}

// The item named `name` under `item` in the scene, however deep (the first that `is` takes).
QQuickItem *findItem(QQuickItem *item, const QString &name, const std::function<bool(QQuickItem *)> &is = {})
{
    if (!item || (item->objectName() == name && (!is || is(item))))
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = findItem(child, name, is))
            return found;
    }
    return nullptr;
}

// Seconds of sound in a WAV file espeak-ng wrote (mono s16 behind a 44-byte header).
double wavSeconds(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray header = file.read(AudioFormat::headerSize);
    if (header.size() < AudioFormat::headerSize || !header.startsWith("RIFF"))
        return 0;
    const quint32 rate = qFromLittleEndian<quint32>(header.constData() + 24);
    return rate == 0 ? 0 : double(file.size() - AudioFormat::headerSize) / (rate * 2.0);
}

// Deepgram as it answers a live stream: results while the audio still arrives (an interim one after
// half a second, a final one after a second), and on CloseStream the summary, then the close.
void answerLikeDeepgram(test::FakeWebSocketServer &stream, const QByteArray &interim, const QByteArray &final)
{
    auto received = std::make_shared<std::atomic<qsizetype>>(0);
    const auto results = [](const QByteArray &text, bool isFinal) {
        return test::WebSocketFrame::text(R"({"type":"Results","channel_index":[0,1],"is_final":)"
                                          + QByteArray(isFinal ? "true" : "false")
                                          + R"(,"speech_final":false,"channel":{"alternatives":[{"transcript":")"
                                          + text + R"(","confidence":0.97}]}})");
    };
    stream.setFrameHandler([=](const test::WebSocketFrame &frame) -> QList<test::WebSocketFrame> {
        if (frame.type == test::WebSocketFrame::Type::binary) {
            const qsizetype before = received->fetch_add(frame.data.size());
            const qsizetype after = before + frame.data.size();
            const auto crossed = [&](qsizetype mark) { return before < mark && after >= mark; };
            if (crossed(AudioFormat::bytesPerSecond / 2))
                return {results(interim, false)};
            if (crossed(AudioFormat::bytesPerSecond))
                return {results(final, true)};
            return {};
        }
        if (frame.type == test::WebSocketFrame::Type::text && frame.data.contains("CloseStream"))
            return {test::WebSocketFrame::text(R"({"type":"Metadata","transaction_key":"deprecated",)"
                                               R"("request_id":"5f1c0de4","created":"2026-01-01T00:00:00.000Z",)"
                                               R"("duration":3.0,"channels":1})"),
                    test::WebSocketFrame::close(1000)};
        return {};
    });
}

} // namespace

class DictationDesktopTest : public test::GtkEditorDesktopFixture {
    Q_OBJECT

    std::unique_ptr<test::PrivatePulseServer> m_pulse;
    std::unique_ptr<AtSpiFocusedTextReader> m_reader;
    QString m_speech;
    double m_speechSeconds = 0;

    // Per take.
    std::unique_ptr<test::FakeHttpServer> m_office;
    std::unique_ptr<test::FakeWebSocketServer> m_stream;
    std::unique_ptr<MurvaneApp> m_app;
    AppRoot *m_root = nullptr;
    QProcess m_clipboardOwner;
    // What the takes said, in order: "Pasted." for a success, an error's message.
    QStringList m_said;

    // An empty field reads as no text.
    QString editorText() const { return m_desktop->editor.focusedText(*m_reader).value_or(QString()); }

    // The settings a user would have chosen, in the settings file before the app starts.
    void writeSettings(STTProvider provider) const
    {
        JsonSettingsStore store(AppPaths::settingsFilePath());
        Preferences preferences(store);
        preferences.setSttProvider(provider);
        preferences.setTranscriptionEngine(TranscriptionEngine::realtime);
        preferences.setTriggerMode(TriggerMode::holdToTalk);
        preferences.setTriggerKey(TriggerKey::leftOption());
        preferences.setCleanupLevel(CleanupLevel::off);
        preferences.setInstantPipelineEnabled(false);
        preferences.setLanguageMode(LanguageMode::sameLanguage);
        preferences.setOfficeServerURL(m_office->url(QStringLiteral("/")).toString());
        preferences.setLaunchAtLogin(false);
        // A login-item launch of the version that ran last: no window comes between the user and the editor.
        preferences.setLastRunAppVersion(LaunchWindowPolicy::versionString(LaunchWindowPolicy::buildInfo()));
    }

    // The providers' secrets in the session's keyring ("<value>-<account>"); an empty value removes them.
    bool setSecrets(const QByteArray &value) const
    {
        const auto store = m_root->keychain().store;
        bool stored = true;
        for (const QString &account : {KeychainAccounts::officeServerToken, KeychainAccounts::deepgramApiKey}) {
            stored &= value.isEmpty()
                ? store->remove(KeychainAccounts::service, account).hasValue()
                : store->set(value + '-' + account.toUtf8(), KeychainAccounts::service, account).hasValue();
        }
        return stored;
    }

    // What the provider was sent of the take: the uploaded WAV's samples, or the streamed ones.
    QByteArray receivedAudio(STTProvider provider) const
    {
        if (provider == STTProvider::officeServer) {
            for (const test::RecordedRequest &request : m_office->requests()) {
                if (request.path != "/transcribe")
                    continue;
                const std::optional<test::MultipartPart> file = request.part("file");
                if (!file || file->contentType != "audio/wav")
                    return {};
                const QByteArray pcm = file->data.mid(AudioFormat::headerSize);
                // A header that describes exactly the samples behind it.
                if (file->data.left(AudioFormat::headerSize) != AudioFormat::wavHeader(pcm.size()))
                    return {};
                return pcm;
            }
            return {};
        }
        QByteArray pcm;
        for (const test::WebSocketFrame &frame : m_stream->receivedFrames()) {
            if (frame.type == test::WebSocketFrame::Type::binary)
                pcm += frame.data;
        }
        return pcm;
    }

    // The app as main() builds it, on the real backends, its providers on loopback.
    void startApp(STTProvider provider = STTProvider::officeServer)
    {
        writeSettings(provider);
        AppRoot::Options options;
        options.withShell = false;
        options.providerEndpoints.deepgramLive = m_stream->url(QStringLiteral("/"));
        options.autostart = true;
        AppDelegate::Environment environment = AppDelegate::Environment::system(QString());
        environment.trayShown = [] { return true; };
        m_app = std::make_unique<MurvaneApp>(linuxPlatformBackends(QCoreApplication::applicationFilePath()), options,
                                             environment);
        m_root = &m_app->delegate().root();
        m_app->launch();
        QVERIFY(setSecrets("secret"));
        connect(&m_root->appState(), &AppState::stateChanged, this, [this] {
            const AppState &state = m_root->appState();
            if (state.stateKind() == DictationStateKind::success)
                m_said.append(QStringLiteral("Pasted."));
            else if (state.stateKind() == DictationStateKind::error)
                m_said.append(state.errorMessage());
        });
    }

    // The app started with the office server answering each upload with `answer()`; the short
    // speech to dictate.
    QString startAppAnswering(std::function<QByteArray()> answer)
    {
        const QString speech = m_desktop->home.path() + QStringLiteral("/short.wav");
        if (QProcess::execute(QStringLiteral("espeak-ng"), {"-w", speech, "Testing one two three."}) != 0) {
            QTest::qFail("espeak-ng wrote no speech", __FILE__, __LINE__);
            return {};
        }
        m_office->setHandler([answer = std::move(answer)](const test::RecordedRequest &request) {
            if (request.path == "/transcribe")
                return test::ScriptedReply::json(R"({"text":")" + answer() + R"("})");
            return test::ScriptedReply::json("{}");
        });
        startApp();
        return speech;
    }

    // Another client owns the clipboard with `kept`, as after a copy in another program.
    void ownClipboardElsewhere(const QString &kept)
    {
        test::stopProcess(m_clipboardOwner);
        m_clipboardOwner.setStandardOutputFile(QProcess::nullDevice());
        m_clipboardOwner.setStandardErrorFile(QProcess::nullDevice());
        // In the foreground, so it is this test's process to stop; it quits once another client takes over.
        m_clipboardOwner.start(xclip, {QStringLiteral("-quiet"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
        QVERIFY(m_clipboardOwner.waitForStarted(5000));
        m_clipboardOwner.write(kept.toUtf8());
        m_clipboardOwner.closeWriteChannel();
        QTRY_COMPARE_WITH_TIMEOUT(clipboardText(), std::optional(kept), 10000);
    }

    // The editor in front, its text empty.
    void emptyEditorInFront()
    {
        QVERIFY(test::activateWindow(m_desktop->editor.window()));
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("ctrl+a"),
                         QStringLiteral("Delete")}));
        QTRY_COMPARE_WITH_TIMEOUT(editorText(), QString(), 10000);
    }

    // The History page open in front, the row showing `text` being edited with the cursor at its
    // end: its text field.
    void editHistoryRow(const QString &text, QQuickItem *&field)
    {
        m_root->mainWindow().openMainWindow(SidebarSection::history);
        QQuickWindow *window = m_root->mainWindow().window();
        QVERIFY(window);
        QTRY_VERIFY_WITH_TIMEOUT(window->isExposed(), 10000);
        QVERIFY(test::activateWindow(QString::number(window->winId())));
        QTRY_VERIFY_WITH_TIMEOUT((field = findItem(window->contentItem(), QStringLiteral("rowText"))), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(field->property("text").toString(), text, 10000);
        const QPointF inField = field->mapToGlobal(QPointF(field->width() / 2, field->height() / 2));
        QVERIFY(xdotool({QStringLiteral("mousemove"), QString::number(qRound(inField.x())), QString::number(qRound(inField.y())),
                         QStringLiteral("click"), QStringLiteral("1")}));
        QTRY_VERIFY_WITH_TIMEOUT(field->hasActiveFocus(), 10000);
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("End")}));
        QTRY_COMPARE(field->property("cursorPosition").toInt(), int(text.size()));
    }

    // Holds the dictation key while `speech` plays into the microphone, then lets go.
    void dictate(const QString &speech)
    {
        QVERIFY(xdotool({QStringLiteral("keydown"), QStringLiteral("Alt_L")}));
        QTRY_COMPARE_WITH_TIMEOUT(m_root->dictation().phase(), DictationCoordinator::Phase::recording, 10000);
        QProcess speaker;
        speaker.setProcessChannelMode(QProcess::ForwardedChannels);
        speaker.start(QStringLiteral("paplay"), {"--device=" + test::PrivatePulseServer::sinkName, speech});
        QVERIFY(speaker.waitForStarted(5000));
        QVERIFY(QTest::qWaitFor([&] { return speaker.state() == QProcess::NotRunning; }, 30000));
        QVERIFY(xdotool({QStringLiteral("keyup"), QStringLiteral("Alt_L")}));
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(qEnvironmentVariable("MURVANE_TEST_SECRET_SERVICE") == QLatin1String("1"),
                 "needs the unlocked keyring of scripts/desktop-session");
        for (const QString &tool : {QStringLiteral("espeak-ng"), xclip})
            QVERIFY2(!QStandardPaths::findExecutable(tool).isEmpty(),
                     qPrintable(tool + QStringLiteral(" is not installed (scripts/install-deps)")));

        GtkEditorDesktopFixture::initTestCase();
        if (QTest::currentTestFailed())
            return;
        // The sound server after the desktop (it moves this process's runtime folder, where an
        // accessibility bus started here would put its socket), in the temporary home, and before
        // anything touches Qt Multimedia, which connects only once.
        m_pulse = std::make_unique<test::PrivatePulseServer>();
        const std::optional<QString> pulseProblem = m_pulse->start();
        QVERIFY2(!pulseProblem, qPrintable(pulseProblem.value_or(QString())));
        // The app's sound cues go to speakers of their own, so only the speech reaches the microphone.
        QVERIFY(m_pulse->pactl({"load-module", "module-null-sink", "sink_name=speakers"}));
        QVERIFY(m_pulse->pactl({"set-default-sink", "speakers"}));
        m_reader = std::make_unique<AtSpiFocusedTextReader>();
        QTRY_VERIFY_WITH_TIMEOUT(m_reader->isListening(), 10000);

        m_speech = m_desktop->home.path() + QStringLiteral("/speech.wav");
        QCOMPARE(QProcess::execute(QStringLiteral("espeak-ng"),
                                   {"-w", m_speech, "Please send the quarterly report to the whole team by Friday."}),
                 0);
        m_speechSeconds = wavSeconds(m_speech);
        QVERIFY2(m_speechSeconds > 2.0, qPrintable(QString::number(m_speechSeconds)));
    }

    void cleanupTestCase()
    {
        m_reader.reset();
        m_pulse.reset();
        GtkEditorDesktopFixture::cleanupTestCase();
    }

    void init()
    {
        m_said.clear();
        m_office = std::make_unique<test::FakeHttpServer>();
        m_stream = std::make_unique<test::FakeWebSocketServer>();
        QVERIFY(m_office->listen());
        QVERIFY(m_stream->listen());
    }

    void cleanup()
    {
        // A failed take is told by the app's log.
        if (QTest::currentTestFailed()) {
            xdotool({QStringLiteral("keyup"), QStringLiteral("Alt_L")}); // never left held
            QFile log(AppPaths::logFilePath());
            if (log.open(QIODevice::ReadOnly))
                qInfo().noquote() << "app log:\n" << QString::fromUtf8(log.readAll().right(6000));
        }
        if (m_root)
            (void)setSecrets({});
        m_app.reset();
        m_root = nullptr;
        test::stopProcess(m_clipboardOwner);
        m_stream.reset();
        m_office.reset();
    }

    // Held key, speech into the microphone, released key: the provider hears the speech, the text
    // lands in the editor, and the user's clipboard comes back.
    void dictationLandsInTheEditor_data()
    {
        QTest::addColumn<STTProvider>("provider");
        QTest::addColumn<QString>("text");
        QTest::newRow("office server, whole take") << STTProvider::officeServer
                                                   << QStringLiteral("please send the quarterly report");
        QTest::newRow("Deepgram, live stream") << STTProvider::deepgram
                                               << QStringLiteral("send the report by Friday");
    }

    void dictationLandsInTheEditor()
    {
        QFETCH(STTProvider, provider);
        QFETCH(QString, text);

        const QByteArray textBytes = text.toUtf8();
        m_office->setHandler([textBytes](const test::RecordedRequest &request) {
            if (request.path == "/transcribe")
                return test::ScriptedReply::json(R"({"text":")" + textBytes + R"("})");
            return test::ScriptedReply::json("{}");
        });
        answerLikeDeepgram(*m_stream, "send the report", textBytes);

        // The editor in front and empty; the user's own text on the clipboard, owned by another client.
        QVERIFY(test::activateWindow(m_desktop->editor.window()));
        QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("ctrl+a"),
                         QStringLiteral("Delete")}));
        QTRY_COMPARE_WITH_TIMEOUT(editorText(), QString(), 10000);
        const QString kept = QStringLiteral("the user's own clipboard, %1").arg(QTest::currentDataTag());
        ownClipboardElsewhere(kept);

        startApp(provider);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!m_app->root().mainWindow().isOpen());
        AppState &state = m_root->appState();
        QCOMPARE(state.preferences().sttProvider(), provider);
        QVERIFY2(m_root->dictation().isActive(), "the dictation key is not watched");

        // Hold the key, speak, let go.
        QVERIFY(xdotool({QStringLiteral("keydown"), QStringLiteral("Alt_L")}));
        QTRY_COMPARE_WITH_TIMEOUT(m_root->dictation().phase(), DictationCoordinator::Phase::recording, 10000);
        QProcess speaker;
        speaker.setProcessChannelMode(QProcess::ForwardedChannels);
        speaker.start(QStringLiteral("paplay"), {"--device=" + test::PrivatePulseServer::sinkName, m_speech});
        QVERIFY(speaker.waitForStarted(5000));
        const bool played = QTest::qWaitFor([&] { return speaker.state() == QProcess::NotRunning; }, 30000);
        test::stopProcess(speaker);
        QVERIFY2(played && speaker.exitCode() == 0, "paplay did not play the speech");
        if (provider == STTProvider::deepgram) {
            // The stream's words show while the key is still held.
            QTRY_COMPARE_WITH_TIMEOUT(state.liveCaption(), text, 15000);
            QCOMPARE(m_root->dictation().phase(), DictationCoordinator::Phase::recording);
        }
        QVERIFY(xdotool({QStringLiteral("keyup"), QStringLiteral("Alt_L")}));

        QTRY_COMPARE_WITH_TIMEOUT(state.state().kind, DictationStateKind::success, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(editorText(), text, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(clipboardText(), std::optional(kept), 10000);
        QCOMPARE(test::activeWindow(), m_desktop->editor.window());

        // The provider heard the whole speech, as 16 kHz mono samples.
        const QByteArray pcm = receivedAudio(provider);
        QVERIFY2(AudioFormat::seconds(pcm.size()) >= m_speechSeconds * 0.9,
                 qPrintable(QStringLiteral("%1 s of %2 s").arg(AudioFormat::seconds(pcm.size())).arg(m_speechSeconds)));
        QVERIFY2(PauseSegmenter::maxWindowRMS(pcm) >= speechLevel,
                 qPrintable(QString::number(PauseSegmenter::maxWindowRMS(pcm))));
        if (provider == STTProvider::officeServer) {
            const QList<test::RecordedRequest> requests = m_office->requests();
            const auto upload = std::find_if(requests.cbegin(), requests.cend(),
                                             [](const auto &request) { return request.path == "/transcribe"; });
            QVERIFY(upload != requests.cend());
            QCOMPARE(upload->header("Authorization"), QByteArray("Bearer secret-office-server-token"));
        } else {
            const QList<test::RecordedRequest> upgrades = m_stream->upgradeRequests();
            QCOMPARE(upgrades.size(), 1);
            QCOMPARE(upgrades.first().path, QByteArray("/v1/listen"));
            QCOMPARE(upgrades.first().header("Authorization"), QByteArray("Token secret-deepgram-api-key"));
            QVERIFY(m_office->requests().isEmpty());
        }

        // The take is kept, and the app is ready for the next one.
        QVERIFY(!state.history().entries().isEmpty());
        QCOMPARE(state.history().entries().first().text, text);
        QTRY_COMPARE_WITH_TIMEOUT(state.state().kind, DictationStateKind::idle, 10000);
    }

    // Take after take into the editor, as on a busy machine (run it under taskset beside busy
    // loops to make one): each take either pastes its text once, says so in the end and the user's
    // clipboard comes back, or says it was left on the clipboard, where the text then is; never
    // "Pasted." with nothing pasted, never pasted while it says to paste it. MURVANE_TAKES says how
    // many (3 by default).
    void everyTakePastesOrSaysItDidNot()
    {
        const int takes = qEnvironmentVariableIsSet("MURVANE_TAKES") ? qEnvironmentVariableIntValue("MURVANE_TAKES") : 3;
        auto taken = std::make_shared<std::atomic<int>>(0);
        const QString speech = startAppAnswering([taken] { return "take number " + QByteArray::number(taken->fetch_add(1)); });
        if (QTest::currentTestFailed())
            return;
        AppState &state = m_root->appState();

        test::TakeTally tally;
        for (int i = 0; i < takes; ++i) {
            const QString text = QStringLiteral("take number %1").arg(i);
            QVERIFY(test::activateWindow(m_desktop->editor.window()));
            QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("ctrl+a"),
                             QStringLiteral("Delete")}));
            QTRY_COMPARE_WITH_TIMEOUT(editorText(), QString(), 10000);
            const QString kept = QStringLiteral("the user's clipboard before take %1").arg(i);
            ownClipboardElsewhere(kept);
            QTRY_COMPARE_WITH_TIMEOUT(state.state().kind, DictationStateKind::idle, 20000);
            dictate(speech);
            if (QTest::currentTestFailed())
                return;

            bool saidLeft = false;
            const auto saysLeft = [&] { return state.errorMessage() == CustomerError::leftOnClipboard(); };
            const QMetaObject::Connection watch = connect(&state, &AppState::stateChanged, this, [&] { saidLeft |= saysLeft(); });
            tally.judge(i, text, kept, {[this] { return editorText(); }, saysLeft, [&] { return saidLeft; }, clipboardText});
            disconnect(watch);
        }
        qInfo("%s", qPrintable(tally.summary(takes)));
        // Not asserted: from the clipboard write to the chord, as the app's log tells it.
        QFile log(AppPaths::logFilePath());
        if (log.open(QIODevice::ReadOnly)) {
            QList<qint64> toChord;
            QDateTime wrote;
            for (const QByteArray &line : log.readAll().split('\n')) {
                const QDateTime at = QDateTime::fromString(QString::fromUtf8(line.left(23)), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
                if (line.endsWith("] wrote pasteboard"))
                    wrote = at;
                else if (line.endsWith("] posted the paste chord") && wrote.isValid())
                    toChord.append(std::exchange(wrote, QDateTime()).msecsTo(at));
            }
            if (!toChord.isEmpty()) {
                const qint64 first = toChord.first();
                std::sort(toChord.begin(), toChord.end());
                qInfo("clipboard write -> chord: first take %lld ms, median %lld ms, max %lld ms",
                      qlonglong(first), qlonglong(toChord.at(toChord.size() / 2)), qlonglong(toChord.last()));
            }
        }
        QVERIFY2(tally.wrong.isEmpty(), qPrintable(tally.wrong.join(QStringLiteral("; "))));
    }

    // A take while the user edits a History row in Murvane's own window: the words land in the
    // row where the cursor is, the take says it pasted (the app reading its own clipboard is the
    // target's read) and the user's clipboard comes back.
    void aTakeIntoAHistoryRowBeingEdited()
    {
        const QString speech = startAppAnswering([] { return QByteArrayLiteral("and then some"); });
        if (QTest::currentTestFailed())
            return;
        AppState &state = m_root->appState();
        state.history().appendHistory(QStringLiteral("An earlier take"), 1.0, std::nullopt);
        const QString kept = QStringLiteral("the user's own clipboard");
        ownClipboardElsewhere(kept);

        QQuickItem *field = nullptr;
        editHistoryRow(QStringLiteral("An earlier take"), field);
        if (QTest::currentTestFailed())
            return;

        dictate(speech);
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE_WITH_TIMEOUT(state.state().kind, DictationStateKind::success, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(field->property("text").toString(), QStringLiteral("An earlier takeand then some"), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(clipboardText(), std::optional(kept), 10000);
        // Not taken back once the read's bound has passed.
        QTRY_COMPARE_WITH_TIMEOUT(state.state().kind, DictationStateKind::idle, 10000);
        QTest::qWait(6500);
        QCOMPARE(state.errorMessage(), QString());
        QCOMPARE(field->property("text").toString(), QStringLiteral("An earlier takeand then some"));
    }

    // A take while the user edits the only row a History search shows, the history at its cap: the
    // cap drops that row, and the words do not land in the search field over what the user typed
    // there. They are in the new entry, and on the clipboard, as the take says.
    void aTakeAtTheHistoryCapLeavesTheSearchTextAlone()
    {
        const QString speech = startAppAnswering([] { return QByteArrayLiteral("dictated words"); });
        if (QTest::currentTestFailed())
            return;
        AppState &state = m_root->appState();
        state.history().appendHistory(QStringLiteral("Oldest words"), 1.0, std::nullopt);
        for (int i = 1; i < 500; ++i)
            state.history().appendHistory(QStringLiteral("Note %1").arg(i), 1.0, std::nullopt);
        ownClipboardElsewhere(QStringLiteral("the user's own clipboard"));

        m_root->mainWindow().openMainWindow(SidebarSection::history);
        QQuickWindow *window = m_root->mainWindow().window();
        QVERIFY(window);
        QTRY_VERIFY_WITH_TIMEOUT(window->isExposed(), 10000);
        QVERIFY(test::activateWindow(QString::number(window->winId())));
        QQuickItem *search = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((search = findItem(window->contentItem(), QStringLiteral("searchText"))), 10000);
        search->setProperty("text", QStringLiteral("oldest"));
        QQuickItem *field = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((field = findItem(window->contentItem(), QStringLiteral("rowText")))
                                     && field->property("text").toString() == QStringLiteral("Oldest words"),
                                 10000);
        const QPointF inField = field->mapToGlobal(QPointF(field->width() / 2, field->height() / 2));
        QVERIFY(xdotool({QStringLiteral("mousemove"), QString::number(qRound(inField.x())), QString::number(qRound(inField.y())),
                         QStringLiteral("click"), QStringLiteral("1")}));
        QTRY_VERIFY_WITH_TIMEOUT(field->hasActiveFocus(), 10000);

        bool saidLeft = false;
        connect(&state, &AppState::stateChanged, this,
                [&] { saidLeft |= state.errorMessage() == CustomerError::leftOnClipboard(); });
        dictate(speech);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(saidLeft, 30000);
        QCOMPARE(search->property("text").toString(), QStringLiteral("oldest"));
        QCOMPARE(clipboardText(), std::optional(QStringLiteral("dictated words")));
        QCOMPARE(state.history().entries().first().text, QStringLiteral("dictated words"));
    }

    // A clipboard manager that takes every new clipboard over: one that takes the take's text at
    // once serves it to the editor in the app's place, so the app cannot see the editor read it and
    // says so without asking for a second paste; one that takes it after the editor read it changes
    // nothing. Either way the words land once and the user's clipboard comes back, with nothing more
    // said once the read's bound has passed.
    void aClipboardManagerThatTakesTheTextOver_data()
    {
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<QString>("said");
        QTest::newRow("it takes the text at once") << 0 << CustomerError::pasteUnconfirmed();
        QTest::newRow("it takes the text 300 ms later") << 300 << QStringLiteral("Pasted.");
    }
    void aClipboardManagerThatTakesTheTextOver()
    {
        QFETCH(int, delayMs);
        QFETCH(QString, said);
        test::TakeOverClipboardManager manager{std::chrono::milliseconds(delayMs)};
        QVERIFY(manager.isRunning());
        const QString speech = startAppAnswering([] { return QByteArrayLiteral("served by the manager"); });
        if (QTest::currentTestFailed())
            return;
        emptyEditorInFront();
        const QString kept = QStringLiteral("the user's own clipboard");
        ownClipboardElsewhere(kept);
        QTRY_VERIFY_WITH_TIMEOUT(manager.taken().contains(kept.toUtf8()), 10000);

        dictate(speech);
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE_WITH_TIMEOUT(editorText(), QStringLiteral("served by the manager"), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!m_said.isEmpty(), 30000);
        // At once it took the text before the editor read it; later, the user's text came back first.
        if (delayMs == 0)
            QVERIFY(manager.taken().contains("served by the manager"));
        QTRY_COMPARE_WITH_TIMEOUT(clipboardText(), std::optional(kept), 15000);
        QTest::qWait(7000); // past the read's bound
        QCOMPARE(m_said, QStringList{said});
        QCOMPARE(editorText(), QStringLiteral("served by the manager"));
        QCOMPARE(clipboardText(), std::optional(kept));
    }

    // The window that got the chord never reads the text: the take ends with nothing said, and
    // "Not pasted here" comes once the read's bound has passed. A press a second later starts the
    // next take, whose words land in the editor; the text said to be on the clipboard stays there.
    void aPressDuringALateVerdictStartsATake()
    {
        auto taken = std::make_shared<std::atomic<int>>(0);
        const QString speech = startAppAnswering(
            [taken] { return taken->fetch_add(1) == 0 ? QByteArrayLiteral("first words") : QByteArrayLiteral("second words"); });
        if (QTest::currentTestFailed())
            return;
        AppState &state = m_root->appState();
        ownClipboardElsewhere(QStringLiteral("the user's own clipboard"));
        // A window that takes the paste keys and never reads the clipboard.
        test::GivingUpPasteTarget deaf(std::chrono::hours(1), 0ms);
        QVERIFY(test::activateWindow(deaf.window()));

        dictate(speech);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(deaf.chordCame(), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(m_root->dictation().phase(), DictationCoordinator::Phase::idle, 10000);
        QCOMPARE(m_said, QStringList());
        emptyEditorInFront();
        QTRY_COMPARE_WITH_TIMEOUT(state.errorMessage(), CustomerError::leftOnClipboard(), 15000);
        QCOMPARE(clipboardText(), std::optional(QStringLiteral("first words")));

        QTest::qWait(1000);
        QCOMPARE(state.errorMessage(), CustomerError::leftOnClipboard());
        dictate(speech);
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE_WITH_TIMEOUT(editorText(), QStringLiteral("second words"), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(m_said, (QStringList{CustomerError::leftOnClipboard(), QStringLiteral("Pasted.")}), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(clipboardText(), std::optional(QStringLiteral("first words")), 10000);
    }

    // The user's clipboard held by a slow program (each answer 600 ms late): "Pasted." comes once
    // the editor has the words, so a user who moves to another window as soon as it shows takes
    // nothing there.
    void movingAwayRightAfterPastedTakesNothingAlong()
    {
        const QString speech = startAppAnswering([] { return QByteArrayLiteral("landed before the word"); });
        if (QTest::currentTestFailed())
            return;
        // Mapped before the editor comes to the front: the window manager focuses a new window.
        test::GivingUpPasteTarget elsewhere(0ms, 5000ms);
        emptyEditorInFront();
        test::SlowClipboardOwner owner("the slow owner's words", 600ms);
        QVERIFY(owner.take());
        bool moved = false;
        connect(&m_root->appState(), &AppState::stateChanged, this, [&] {
            if (moved || m_root->appState().stateKind() != DictationStateKind::success)
                return;
            moved = QProcess::startDetached(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), elsewhere.window()});
        });

        dictate(speech);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(moved, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(test::activeWindow(), elsewhere.window(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(clipboardText(), std::optional(QStringLiteral("the slow owner's words")), 15000);
        QVERIFY(!elsewhere.chordCame());
        QCOMPARE(m_said, QStringList{QStringLiteral("Pasted.")});
        QVERIFY(test::activateWindow(m_desktop->editor.window()));
        QTRY_COMPARE_WITH_TIMEOUT(editorText(), QStringLiteral("landed before the word"), 10000);
    }

    // A slow owner of the user's clipboard (each answer 350 ms late) offering seven text types
    // and a PNG: the PNG comes back with its bytes, and whatever could not be read in time is named
    // in the log, never said to be restored.
    void aSlowOwnersImageComesBack()
    {
        const QString speech = startAppAnswering([] { return QByteArrayLiteral("over eight types"); });
        if (QTest::currentTestFailed())
            return;
        emptyEditorInFront();
        QImage image(24, 16, QImage::Format_RGB32);
        image.fill(QColor(200, 40, 90));
        QByteArray png;
        QBuffer buffer(&png);
        QVERIFY(buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG"));
        const QByteArray words = "the user's words under many names";
        const test::SlowClipboardOwner::TypedData offered{
            {"UTF8_STRING", words}, {"STRING", words}, {"text/plain", words}, {"text/plain;charset=utf-8", words},
            {"text/html", "<b>" + words + "</b>"}, {"text/richtext", words}, {"text/x-murvane-note", words},
            {"image/png", png}};
        test::SlowClipboardOwner owner(offered, 350ms);
        QVERIFY(owner.take());

        const qint64 logBefore = QFileInfo(AppPaths::logFilePath()).size();
        const auto logSince = [logBefore] {
            QFile log(AppPaths::logFilePath());
            return log.open(QIODevice::ReadOnly) && log.seek(logBefore) ? log.readAll() : QByteArray();
        };
        dictate(speech);
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE_WITH_TIMEOUT(editorText(), QStringLiteral("over eight types"), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(logSince().contains("restore decision:"), 15000);
        QCOMPARE(m_said, QStringList{QStringLiteral("Pasted.")});
        QCOMPARE(clipboardData(QStringLiteral("image/png")), std::optional(png));
        QByteArray restore;
        for (const QByteArray &line : logSince().split('\n')) {
            if (line.contains("restore decision:"))
                restore += line + '\n';
        }
        const QByteArray targets = clipboardData(QStringLiteral("TARGETS")).value_or(QByteArray());
        for (const auto &[type, bytes] : offered) {
            const bool back = targets.split('\n').contains(type) && clipboardData(QString::fromLatin1(type)) == std::optional(bytes);
            QVERIFY2(back || restore.contains(type), QByteArray(type + '\n' + restore).constData());
        }
        if (!restore.contains("not read in time"))
            QVERIFY2(restore.contains("restored original clipboard"), restore.constData());
    }

    // A take while the user edits a History row of an earlier day: the take's entry opens a new
    // day group above, and the row keeps the focus: the words land there.
    void aTakeIntoAHistoryRowOfAnEarlierDay()
    {
        // Written before the app starts, as a week-old dictation is.
        const QDateTime lastWeek = QDateTime::currentDateTime().addDays(-7);
        const HistoryEntry old{QUuid::createUuid(), QStringLiteral("Said last week"), lastWeek.toUTC(), 1.0, std::nullopt};
        QDir().mkpath(AppPaths::supportDirectory());
        QFile file(AppPaths::supportDirectory() + QStringLiteral("/history.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(QJsonArray{old.toJson()}).toJson());
        file.close();
        const QString speech = startAppAnswering([] { return QByteArrayLiteral("and today"); });
        if (QTest::currentTestFailed())
            return;
        AppState &state = m_root->appState();
        QCOMPARE(state.history().entries().size(), 1);
        const QString kept = QStringLiteral("the user's own clipboard");
        ownClipboardElsewhere(kept);

        QQuickItem *field = nullptr;
        editHistoryRow(old.text, field);
        if (QTest::currentTestFailed())
            return;
        QQuickWindow *window = m_root->mainWindow().window();

        dictate(speech);
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE_WITH_TIMEOUT(state.history().entries().size(), 2, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!m_said.isEmpty(), 30000);
        // The row of that day, whichever delegate shows it now.
        QQuickItem *row = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((row = findItem(window->contentItem(), QStringLiteral("rowText"), [&](QQuickItem *item) {
                                      return item->property("text").toString().startsWith(old.text);
                                  })),
                                 10000);
        QTRY_COMPARE_WITH_TIMEOUT(row->property("text").toString(), old.text + QStringLiteral("and today"), 15000);
        QCOMPARE(m_said, QStringList{QStringLiteral("Pasted.")});
        QVERIFY(row->hasActiveFocus());
        QTRY_COMPARE_WITH_TIMEOUT(clipboardText(), std::optional(kept), 10000);
    }
};

int main(int argc, char *argv[])
{
    // A real X11 application, as the app is (tests otherwise run offscreen).
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    DictationDesktopTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "DictationDesktopTest.moc"
