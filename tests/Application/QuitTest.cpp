// Quitting the whole app (on the fake platform, against loopback servers) with SIGTERM at each
// step of a take on every path, at start-up and right after a sign-in, while the keyring keeps
// every caller waiting as an unlock prompt does, the clipboard keeper takes its time and another
// launch arrives meanwhile: the app ends with status 0 within the quit's bound, the launch is not
// handed to it, the user's own clipboard is what is handed on, and what the keyring did not save
// is logged. What is judged is what the user gets, not which path ended the quit: on a loaded
// machine the quit's backstop may end it, which is as sound. Each case runs in a process of its
// own: this test, started again as the app.

#include "App/AppState.h"
#include "App/DictationCoordinator.h"
#include "Application/MurvaneApp.h"
#include "Application/ProcessEnd.h"
#include "Application/QuitOnSignal.h"
#include "Auth/AuthSession.h"
#include "Platform/Linux/SingleInstance.h"
#include "Settings/Preferences.h"
#include "Support/AppPaths.h"
#include "Support/Log.h"
#include "Support/LogFile.h"
#include "Support/SystemLogSink.h"
#include "Views/LinkedModules.h"
#include "testlib/DesktopCommands.h"
#include "testlib/DictationRig.h"
#include "testlib/FakeAuthServer.h"
#include "testlib/SlowKeychainStore.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <future>
#include <time.h>

using namespace murvane;
using namespace murvane::test;
using namespace std::chrono_literals;

namespace {

constexpr double loud = 0.1;
const QByteArray usersClipboard = "what the user copied";
const QByteArray childFlag = "--quit-child";

ScriptedReply textReply(const QByteArray &text)
{
    return ScriptedReply::json("{\"text\":\"" + text + "\"}");
}

void say(const QByteArray &line)
{
    std::printf("%s\n", line.constData());
    std::fflush(stdout);
}

// The same clock in both processes.
qint64 monotonicMs()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Says each quit line as it is logged, from whichever thread: a quit the backstop ends never gets
// back to the end of runApp.
class EchoingLogSink final : public SystemLogSink {
public:
    explicit EchoingLogSink(std::shared_ptr<SystemLogSink> inner) : m_inner(std::move(inner)) {}

    void write(const QString &subsystem, const QString &category, SystemLogLevel level, const QString &message) override
    {
        if (message.startsWith(QLatin1String("quit:")))
            say("log: " + message.toUtf8());
        m_inner->write(subsystem, category, level, message);
    }

private:
    std::shared_ptr<SystemLogSink> m_inner;
};

bool writeSettings(const QJsonObject &settings)
{
    QDir().mkpath(QFileInfo(AppPaths::settingsFilePath()).absolutePath());
    QFile file(AppPaths::settingsFilePath());
    return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(settings).toJson()) > 0;
}

// --- The app's side: brings a take (or a sign-in) to the case's step, says "ready", and quits
// the app's own way on SIGTERM. ---

// The dictation key down and half a second of speech.
bool startTake(DictationRig &rig)
{
    if (!rig.pressKey())
        return false;
    rig.speak(0.5, loud);
    return true;
}

// Long enough for a pause cut: a segment goes up (its token read waits on the keyring).
bool startInstantTake(DictationRig &rig)
{
    if (!rig.pressKey())
        return false;
    rig.speak(5.5, loud);
    rig.speak(1.0, 0.0);
    QTest::qWait(300);
    return true;
}

bool phaseIs(DictationRig &rig, DictationCoordinator::Phase phase, int limitMs = 10000)
{
    return QTest::qWaitFor([&] { return rig.dictation().phase() == phase; }, limitMs);
}

// Sets the case up before the app is built.
void prepare(DictationRig &rig, const QString &step, FakeAuthServer &auth)
{
    const bool signIn = step == QLatin1String("signing in");
    rig.keychainStore = std::make_shared<SlowKeychainStore>(
        rig.platform.keychain, signIn ? SlowKeychainStore::Calls::writes : SlowKeychainStore::Calls::all,
        signIn || step.startsWith(QLatin1String("start-up")) ? std::nullopt
                                                              : std::optional<std::chrono::milliseconds>(2500ms));
    rig.platform.pasteboard->copyFromElsewhere({{{FakePasteboard::textType, usersClipboard}}});
    rig.platform.pasteboard->keeperDelay = 400ms;
    rig.platform.pasteboard->onKept = [](const QList<PasteboardItem> &kept) {
        say("kept: " + (!kept.isEmpty() ? kept.first().value(0).second : QByteArray("nothing")));
    };
    // A target that has not read the text yet: only the quit can put the user's clipboard back.
    if (step == QLatin1String("paste: at the clipboard write"))
        rig.platform.keyPoster->onChord = nullptr;
    const bool slowUpload = step == QLatin1String("upload: sending");
    const bool slowCleanup = step == QLatin1String("upload: cleaning up");
    rig.reply("/openai/v1/audio/transcriptions", textReply("hello from groq").after(slowUpload ? 5000ms : 0ms));
    rig.reply("/v1/chat/completions", ScriptedReply::chatCompletion(QStringLiteral("Hello from Groq.")).after(slowCleanup ? 5000ms : 0ms));
    rig.reply("/v1/segment", textReply("hello from the cloud"));
    rig.reply("/v1/dictate", textReply("hello from the cloud"));
    // Deepgram's results arrive while the user speaks; the answer to CloseStream never comes.
    rig.stream.setFrameHandler([](const WebSocketFrame &) { return QList<WebSocketFrame>{}; });
    if (signIn) {
        auth.listen();
        auth.addUser(QStringLiteral("a@b.c"), QStringLiteral("password1"));
        writeSettings({{"supabaseURL", auth.config().projectURL},
                       {"supabasePublishableKey", auth.config().publishableKey}});
    }
}

// Brings the app to the step; false when it did not get there.
bool reach(DictationRig &rig, const QString &step, FakeAuthServer &auth)
{
    Preferences &preferences = rig.state().preferences();
    const QString path = step.section(QLatin1Char(':'), 0, 0);
    preferences.setInstantPipelineEnabled(path == QLatin1String("instant"));
    preferences.setSttProvider(path == QLatin1String("live")      ? STTProvider::deepgram
                               : path == QLatin1String("instant") ? STTProvider::qorCloud
                                                                  : STTProvider::groqTurbo);
    if (step == QLatin1String("upload: cleaning up")) {
        preferences.setCleanerEngine(CleanupEngine::groq);
        preferences.setCleanupLevel(CleanupLevel::light);
    }

    if (step.startsWith(QLatin1String("start-up")))
        return true; // the keyring is being read for the stored session
    if (step == QLatin1String("signing in")) {
        rig.appRoot().authSession().signIn(QStringLiteral("a@b.c"), QStringLiteral("password1"), [](auto) {});
        // Answered: the session goes to the keyring, which waits on its prompt.
        if (!QTest::qWaitFor([&] { return auth.count(QStringLiteral("/auth/v1/token")) == 1; }, 10000))
            return false;
        QTest::qWait(200);
        return true;
    }
    if (step == QLatin1String("upload: recording") || step == QLatin1String("live: streaming"))
        return startTake(rig);
    if (step == QLatin1String("instant: uploading segments"))
        return startInstantTake(rig);
    if (step == QLatin1String("instant: stopping")) {
        if (!startInstantTake(rig))
            return false;
        rig.releaseKey();
        return phaseIs(rig, DictationCoordinator::Phase::finishing);
    }
    if (!startTake(rig))
        return false;
    rig.releaseKey();
    if (step == QLatin1String("upload: reading the key") || step == QLatin1String("live: waiting for the final text"))
        return phaseIs(rig, DictationCoordinator::Phase::finishing);
    if (step == QLatin1String("upload: sending"))
        return QTest::qWaitFor([&] { return !rig.requestsTo("/openai/v1/audio/transcriptions").isEmpty(); }, 15000);
    if (step == QLatin1String("upload: cleaning up"))
        return QTest::qWaitFor([&] { return !rig.requestsTo("/v1/chat/completions").isEmpty(); }, 15000);
    if (step == QLatin1String("upload: restoring the clipboard"))
        return QTest::qWaitFor([&] { return !rig.pasted.isEmpty(); }, 15000);
    if (step == QLatin1String("paste: at the clipboard write"))
        return QTest::qWaitFor([&] { return rig.platform.pasteboard->lentFrom.has_value(); }, 15000);
    return false;
}

int runApp(int argc, char **argv, const QString &step, const QString &instanceFolder)
{
    QApplication application(argc, argv);
    SingleInstance instance(instanceFolder);
    if (instance.claim() != SingleInstance::Role::primary)
        return 3;
    const QuitOnSignal quitOnSignal;
    int status = 0;
    QDeadlineTimer workers;
    auto rig = std::make_unique<DictationRig>();
    FakeAuthServer auth;
    prepare(*rig, step, auth);
    {
        AppDelegate::Environment environment = AppDelegate::Environment::system(QString());
        environment.startRelaunch = [](const QString &) -> std::optional<QString> { return QStringLiteral("not here"); };
        MurvaneApp &app = rig->makeApp(environment);
        Log::setSystemSink(std::make_shared<EchoingLogSink>(rig->platform.logSink));
        app.serveLaunches(instance);
        QObject::connect(&quitOnSignal, &QuitOnSignal::quitRequested, &app, &MurvaneApp::quit);
        QObject::connect(&app, &MurvaneApp::quitting, [] { say("quitting"); });
        if (!reach(*rig, step, auth)) {
            say("the step was not reached");
            return 4;
        }
        say("ready");
        status = application.exec();
        workers = app.workersDeadline();
        rig->app.reset();
    }
    // The log from the quit on, with its times, for a case that overran.
    LogFile::shared().waitForWrites();
    QFile file(LogFile::path());
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray log = file.readAll();
        for (const QByteArray &line : log.mid(std::max<qsizetype>(log.indexOf("quit requested") - 24, 0)).split('\n'))
            say("trace: " + line);
    }
    // Tasks still running past the app's deadline for them end the process there and then.
    if (!workers.isForever())
        say("workers cut at " + QByteArray::number(monotonicMs() + std::max<qint64>(workers.remainingTime(), 0)));
    ProcessEnd::waitForWorkers(workers, status);
    say("ended at " + QByteArray::number(monotonicMs()));
    return status;
}

} // namespace

class QuitTest : public QObject {
    Q_OBJECT

private slots:
    void quitsInTimeAtEachStep_data()
    {
        QTest::addColumn<QString>("step");
        for (const char *step :
             {"upload: recording", "upload: reading the key", "upload: sending", "upload: cleaning up",
              "upload: restoring the clipboard", "paste: at the clipboard write", "live: streaming", "live: waiting for the final text",
              "instant: uploading segments", "instant: stopping", "start-up: keyring prompt", "signing in"})
            QTest::newRow(step) << QString::fromLatin1(step);
    }

    void quitsInTimeAtEachStep()
    {
        QFETCH(QString, step);
        QTemporaryDir runtime;
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        const QString folder = runtime.filePath(QStringLiteral("murvane"));

        QProcess app;
        app.setProgram(QCoreApplication::applicationFilePath());
        app.setArguments({QString::fromLatin1(childFlag), step, folder});
        app.setProcessChannelMode(QProcess::SeparateChannels);
        app.start();
        const auto stop = qScopeGuard([&app] { stopProcess(app); });
        QStringList lines;
        const auto readLines = [&] {
            while (app.canReadLine())
                lines << QString::fromUtf8(app.readLine()).trimmed();
        };
        const auto saw = [&](const QString &line) {
            readLines();
            return lines.contains(line);
        };
        QVERIFY2(QTest::qWaitFor([&] { return saw(QStringLiteral("ready")) || app.state() == QProcess::NotRunning; }, 60000)
                     && saw(QStringLiteral("ready")),
                 qPrintable(lines.join(QLatin1Char('\n')) + QString::fromUtf8(app.readAllStandardError())));

        const qint64 signalledAt = monotonicMs();
        ::kill(pid_t(app.processId()), SIGTERM);
        // A launch while the app quits is never handed to it: it is told so, or finds it gone.
        QVERIFY(QTest::qWaitFor([&] { return saw(QStringLiteral("quitting")); }, 2000));
        auto launch = std::async(std::launch::async, [folder] { return SingleInstance(folder).deliver(InstanceMessage{}); });
        // A loaded machine's kernel may take seconds to tear the ended process down: that is not
        // the quit's time.
        const bool ended = app.waitForFinished(30000);
        readLines();
        const QString errors = QString::fromUtf8(app.readAllStandardError());
        QVERIFY2(ended, qPrintable(QStringLiteral("still running 30 s after SIGTERM")));
        const SingleInstance::Delivery delivered = launch.get();
        QVERIFY2(delivered == SingleInstance::Delivery::quitting || delivered == SingleInstance::Delivery::notAnswered,
                 QTest::toString(delivered));
        QVERIFY2(!errors.contains(QLatin1String("Sanitizer")) && !errors.contains(QLatin1String("runtime error")),
                 qPrintable(errors));
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
        // The app's own account of when it ended: its last line, the deadline at which it cut the
        // tasks still running, or the backstop's line.
        const QStringList endedAt = lines.filter(QStringLiteral("ended at "));
        const QStringList workersCut = lines.filter(QStringLiteral("workers cut at "));
        const QString backstop = errors.section(QStringLiteral("still running "), 1).section(QLatin1Char(' '), 0, 0);
        QVERIFY2(!endedAt.isEmpty() || !workersCut.isEmpty() || !backstop.isEmpty(),
                 qPrintable(lines.join(QLatin1Char('\n')) + QLatin1Char('\n') + errors));
        const qint64 quitMs = !endedAt.isEmpty()      ? endedAt.last().section(QLatin1Char(' '), 2).toLongLong() - signalledAt
                              : !backstop.isEmpty() ? backstop.toLongLong()
                                                    : workersCut.last().section(QLatin1Char(' '), 3).toLongLong() - signalledAt;
        const qint64 boundMs = QuitOnSignal::Times().limit.count() + 300;
        QVERIFY2(quitMs < boundMs, qPrintable(QStringLiteral("ended %1 ms after SIGTERM\n").arg(quitMs)
                                              + lines.filter(QStringLiteral("trace: ")).join(QLatin1Char('\n'))
                                              + QLatin1Char('\n') + errors));
        QCOMPARE(lines.filter(QStringLiteral("kept: ")), QStringList{QStringLiteral("kept: ") + QString::fromUtf8(usersClipboard)});
        if (step == QLatin1String("signing in"))
            QVERIFY2(lines.contains(QStringLiteral("log: quit: the keyring did not answer in time; the signed-in session was not saved")),
                     qPrintable(lines.join(QLatin1Char('\n'))));
        qInfo("%s: ended %lld ms after SIGTERM%s", qPrintable(step), quitMs,
              !endedAt.isEmpty() ? "" : !backstop.isEmpty() ? " (by the backstop)" : " (tasks cut)");
    }
};

int main(int argc, char **argv)
{
    if (argc == 4 && QByteArray(argv[1]) == childFlag)
        return runApp(argc, argv, QString::fromUtf8(argv[2]), QString::fromUtf8(argv[3]));
    QCoreApplication application(argc, argv);
    QuitTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "QuitTest.moc"
