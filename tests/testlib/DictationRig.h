#pragma once
// The whole app on the fake platform, dictating against loopback servers: one HTTP server for
// every upload, warm-up and clean-up request (answers looked up by path) and one WebSocket server
// for the live streams; the composition root alone, or the application over it. Header-only: both
// live in murvane_application, which the shared test library does not link.

#include "App/AppState.h"
#include "App/DictationCoordinator.h"
#include "App/Lists/HistoryModel.h"
#include "App/Lists/ManualWordsModel.h"
#include "Application/AppRoot.h"
#include "Application/MurvaneApp.h"
#include "Platform/AudioSampleBuffer.h"
#include "Platform/KeyEvent.h"
#include "Settings/Preferences.h"
#include "Support/KeychainStore.h"
#include "testlib/FakeAudioCaptureSource.h"
#include "testlib/FakeAudioDeviceListing.h"
#include "testlib/FakeHttpServer.h"
#include "testlib/FakeKeyPoster.h"
#include "testlib/FakeKeySource.h"
#include "testlib/FakePasteboard.h"
#include "testlib/FakePlatform.h"
#include "testlib/FakeWebSocketServer.h"
#include "testlib/TempHome.h"

#include <QHash>
#include <QTest>
#include <QtEndian>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

namespace murvane::test {

class DictationRig final {
public:
    static constexpr std::int64_t tabKey = 48;

    DictationRig()
    {
        server.listen();
        stream.listen();
        server.setHandler([this](const RecordedRequest &request) {
            std::lock_guard lock(m_lock);
            if (request.method == "HEAD" || request.path.endsWith("/health"))
                return ScriptedReply::json("{}");
            return m_replies.value(request.path, ScriptedReply::json("{\"error\":\"not scripted\"}", 404));
        });
        const AudioCaptureSource::Device mic{QStringLiteral("mic-1"), QStringLiteral("Test microphone")};
        platform.deviceListing->deviceList = {FakeAudioDeviceListing::microphone(1, mic.uid, mic.name)};
        platform.captureSource->devices = {mic};
        platform.captureSource->systemDefault = mic;
        platform.keyPoster->onChord = [this] { pasted.append(platform.pasteboard->readByTarget()); };
        setSecret(KeychainAccounts::qorCloudToken, "cloud-token");
        setSecret(KeychainAccounts::xaiApiKey, "xai-key");
        setSecret(KeychainAccounts::deepgramApiKey, "deepgram-key");
        setSecret(KeychainAccounts::groqApiKey, "groq-key");
        setSecret(KeychainAccounts::officeServerToken, "office-token");
    }

    ~DictationRig()
    {
        app.reset();
        root.reset();
    }

    // The answer to every request for `path` from now on.
    void reply(const QByteArray &path, const ScriptedReply &answer)
    {
        std::lock_guard lock(m_lock);
        m_replies.insert(path, answer);
    }

    AppRoot::Options options() const
    {
        using namespace std::chrono_literals;
        AppRoot::Options options;
        options.withShell = false;
        const QUrl base = server.url(QStringLiteral("/"));
        options.providerEndpoints.deepgramBatch = base;
        options.providerEndpoints.groq = base;
        options.providerEndpoints.xaiBatch = base;
        options.providerEndpoints.deepgramLive = stream.url(QStringLiteral("/"));
        options.providerEndpoints.xaiLive = stream.url(QStringLiteral("/"));
        options.providerEndpoints.grokCleanup = server.url(QStringLiteral("/v1/chat/completions"));
        options.providerEndpoints.groqCleanup = server.url(QStringLiteral("/v1/chat/completions"));
        options.dictationTimings.successShown = 100ms;
        options.dictationTimings.noSpeechShown = 100ms;
        options.dictationTimings.errorShown = 300ms;
        options.dictationTimings.instant.stopTimeout = 10s;
        options.dictationTimings.instant.segment.retryDelay = 0ns;
        options.keyringUnlockWait = 1500ms;
        return options;
    }

    // Builds and starts the app; the settings the test wants are set on its state afterwards.
    AppRoot &make()
    {
        root = std::make_unique<AppRoot>(backends(), options());
        root->start();
        configure();
        return *root;
    }

    // The same over the application: launched (its window opens), and quitting its own way.
    MurvaneApp &makeApp(AppDelegate::Environment environment)
    {
        app = std::make_unique<MurvaneApp>(backends(), options(), std::move(environment));
        app->launch();
        configure();
        return *app;
    }

    AppRoot &appRoot() const { return app ? app->root() : *root; }
    AppState &state() const { return appRoot().appState(); }
    DictationCoordinator &dictation() const { return appRoot().dictation(); }

    PlatformBackends backends()
    {
        PlatformBackends backends = platform.backends();
        if (keychainStore)
            backends.keychainStore = [store = keychainStore] { return store; };
        return backends;
    }

    void configure()
    {
        AppState &state = appRoot().appState();
        state.preferences().setQorCloudURL(server.url(QStringLiteral("/")).toString());
        state.preferences().setOfficeServerURL(server.url(QStringLiteral("/")).toString());
        state.preferences().setCleanupLevel(CleanupLevel::off);
        // The language as spoken, detected by the provider: no translation.
        state.preferences().setLanguageMode(LanguageMode::sameLanguage);
    }

    void setSecret(const QString &account, const QByteArray &value) const
    {
        (void)platform.keychain->set(value, KeychainAccounts::service, account);
    }

    // The dictation key (left Alt) goes down; true once the take shows and the microphone runs.
    bool pressKey(std::chrono::milliseconds limit = std::chrono::milliseconds(3000))
    {
        const int running = platform.captureSource->runningSessions();
        platform.keySource->down(KeyCode::leftOption);
        return QTest::qWaitFor([&] {
            return dictation().phase() == DictationCoordinator::Phase::recording
                && platform.captureSource->runningSessions() > running;
        }, int(limit.count()));
    }
    // The key comes up as the speech ends: at the moment the last audio spoken was captured.
    void releaseKey() const
    {
        platform.keySource->send({KeyEvent::Kind::up, KeyCode::leftOption, 1, false,
                                  platform.captureSource->audioEnd().value_or(std::chrono::steady_clock::now())});
    }

    // Pieces of 100 ms of 16 kHz mono float audio at a steady level (alternating sign). With
    // `from`, each piece is read 100 ms after the one before, starting 100 ms after `from`, as
    // from a microphone that captured them from then on.
    void speak(double seconds, double rms,
               std::optional<std::chrono::steady_clock::time_point> from = std::nullopt) const
    {
        constexpr int rate = 16000;
        const int frames = rate / 10;
        for (double done = 0; done < seconds - 1e-9; done += 0.1) {
            QByteArray data(frames * int(sizeof(float)), Qt::Uninitialized);
            auto *samples = reinterpret_cast<float *>(data.data());
            for (int i = 0; i < frames; ++i)
                samples[i] = float(i % 2 ? -rms : rms);
            AudioSampleBuffer buffer{double(rate), 1, AudioSampleBuffer::SampleType::float32, data};
            if (from) {
                *from += std::chrono::milliseconds(100);
                buffer.readAt = *from;
            }
            platform.captureSource->push(std::move(buffer));
        }
    }

    // Waits for the take's outcome to be shown.
    bool waitForOutcome(DictationStateKind kind, int limitMs = 15000) const
    {
        return QTest::qWaitFor([&] { return state().state().kind == kind; }, limitMs);
    }

    QList<RecordedRequest> requestsTo(const QByteArray &path) const
    {
        QList<RecordedRequest> found;
        for (const RecordedRequest &request : server.requests()) {
            if (request.path == path)
                found.append(request);
        }
        return found;
    }

    TempHome home;
    FakePlatform platform;
    FakeHttpServer server;
    FakeWebSocketServer stream;
    std::unique_ptr<AppRoot> root;
    std::unique_ptr<MurvaneApp> app;
    QStringList pasted; // what the target read from the clipboard at each paste chord
    std::shared_ptr<KeychainStore> keychainStore; // set before make(): the app's keychain instead of the platform's

private:
    std::mutex m_lock;
    QHash<QByteArray, ScriptedReply> m_replies;
};

} // namespace murvane::test
