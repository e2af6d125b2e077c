// The real executable, take after take, while its sound server misbehaves at each moment of a
// take: stopped (SIGSTOP, as a frozen session or a swap storm stops it) around the start cue and
// around the stop cue, killed and started anew in the middle of a hold, its speakers removed or
// suspended, the microphone's device removed and brought back. The app must never end by an abort
// or a signal, and every take pastes or says why; a take on a healthy server plays both cues, and
// words said once the server is back reach the provider. Needs the desktop session (X display with
// a window manager, session D-Bus with an unlocked keyring), xdotool, PulseAudio and espeak-ng,
// and fails without them.

#include "Audio/AudioFormat.h"
#include "Platform/Secret/SecretServiceKeychainStore.h"
#include "Support/AppPaths.h"
#include "Support/KeychainStore.h"
#include "Transcription/PauseSegmenter.h"
#include "testlib/AppExecutable.h"
#include "testlib/DesktopCommands.h"
#include "testlib/FakeHttpServer.h"
#include "testlib/OfficeTakeSettings.h"
#include "testlib/PrivatePulseServer.h"
#include "testlib/TempHome.h"
#include "testlib/X11ClipboardPrograms.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>

#include <atomic>
#include <csignal>
#include <functional>

using namespace murvane;
using namespace std::chrono_literals;

namespace {

using test::appLog;
using test::executable;

bool xdotool(const QStringList &arguments)
{
    return test::runCommand(QStringLiteral("xdotool"), arguments).has_value();
}

// How a take ends, as the app's log tells it: pasted, or a notice or an error shown.
const QRegularExpression outcomeLine(QStringLiteral(R"(finish\(\.(success|error|noSpeech|unconfirmed)\)|the take ends saying: )"));

// Speech over the virtual microphone; silence stays far below.
constexpr float speechLevel = 0.02f;

} // namespace

class SoundServerDesktopTest;
// What the test does at one moment of a take.
using TakeStep = std::function<void(SoundServerDesktopTest &)>;
Q_DECLARE_METATYPE(TakeStep)

class SoundServerDesktopTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempHome> m_home;
    std::unique_ptr<test::PrivatePulseServer> m_pulse;
    std::unique_ptr<test::FakeHttpServer> m_office;
    SecretServiceKeychainStore m_keyring;
    QProcess m_app;
    // A window that pastes whatever it is given.
    std::unique_ptr<test::GivingUpPasteTarget> m_target;
    QString m_speech;
    std::atomic<int> m_answered{0};

    // The app's cues go to speakers of their own, so only the speech reaches the microphone.
    bool addSpeakers() const
    {
        return m_pulse->pactl({"load-module", "module-null-sink", "sink_name=speakers"})
            && m_pulse->pactl({"set-default-sink", "speakers"});
    }

    void speak() const { QVERIFY(m_pulse->playIntoMicrophone(m_speech)); }

    // The server stopped, and let go on after `ms`.
    void pauseServer(int ms) const
    {
        QVERIFY(m_pulse->signal(SIGSTOP));
        QTest::qWait(ms);
        QVERIFY(m_pulse->signal(SIGCONT));
    }

    void killServer() const
    {
        QVERIFY(m_pulse->signal(SIGKILL));
    }

    void restartServer() const
    {
        const std::optional<QString> problem = m_pulse->restart();
        QVERIFY2(!problem, qPrintable(problem.value_or(QString())));
        QVERIFY(addSpeakers());
    }

    // The module that holds a sink (or a source) named `name`.
    QString moduleOf(const QString &name) const
    {
        const QString modules = m_pulse->pactl({"list", "short", "modules"}).value_or(QString());
        for (const QString &line : modules.split(QLatin1Char('\n'))) {
            if (line.contains(QStringLiteral("sink_name=") + name) || line.contains(QStringLiteral("source_name=") + name))
                return line.section(QLatin1Char('\t'), 0, 0);
        }
        return {};
    }

    // Presses the dictation key once the app takes a new take (it ignores the key while it still
    // shows how the last one ended).
    void pressKey()
    {
        for (int attempt = 0; attempt < 20; ++attempt) {
            const qsizetype starts = appLog().count(QStringLiteral("START recording"));
            QVERIFY(xdotool({QStringLiteral("keydown"), QStringLiteral("Alt_L")}));
            if (QTest::qWaitFor([&] { return appLog().count(QStringLiteral("START recording")) > starts; }, 5000))
                return;
            QVERIFY(xdotool({QStringLiteral("keyup"), QStringLiteral("Alt_L")}));
            QVERIFY2(m_app.state() == QProcess::Running, "the app ended");
            QTest::qWait(500);
        }
        QFAIL("no take started");
    }

    void releaseKey() { QVERIFY(xdotool({QStringLiteral("keyup"), QStringLiteral("Alt_L")})); }

    QString appEnding() const
    {
        if (m_app.state() == QProcess::Running)
            return {};
        return m_app.exitStatus() == QProcess::CrashExit ? QStringLiteral("the app ended by a signal")
                                                         : QStringLiteral("the app exited with %1").arg(m_app.exitCode());
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(QFileInfo(executable()).isExecutable(), "MURVANE_EXECUTABLE is not set");
        QVERIFY2(qEnvironmentVariable("MURVANE_TEST_SECRET_SERVICE") == QLatin1String("1"),
                 "needs the unlocked keyring of scripts/desktop-session");
        const QString problem = test::desktopSessionProblem();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        for (const QString &tool : {QStringLiteral("espeak-ng"), QStringLiteral("xdotool")})
            QVERIFY2(!QStandardPaths::findExecutable(tool).isEmpty(),
                     qPrintable(tool + QStringLiteral(" is not installed (scripts/install-deps)")));

        m_home = std::make_unique<test::TempHome>();
        m_pulse = std::make_unique<test::PrivatePulseServer>();
        const std::optional<QString> pulseProblem = m_pulse->start();
        QVERIFY2(!pulseProblem, qPrintable(pulseProblem.value_or(QString())));
        QVERIFY(addSpeakers());
        m_speech = m_home->path() + QStringLiteral("/speech.wav");
        QCOMPARE(QProcess::execute(QStringLiteral("espeak-ng"), {"-w", m_speech, "Testing one two three."}), 0);

        m_office = std::make_unique<test::FakeHttpServer>();
        QVERIFY(m_office->listen());
        m_office->setHandler([this](const test::RecordedRequest &request) {
            if (request.path == "/transcribe")
                return test::ScriptedReply::json(R"({"text":"take number )" + QByteArray::number(m_answered++) + R"("})");
            return test::ScriptedReply::json("{}");
        });
        test::writeOfficeTakeSettings(m_office->url(QStringLiteral("/")));
        QVERIFY(m_keyring.set("office-token", KeychainAccounts::service, KeychainAccounts::officeServerToken).hasValue());
    }

    void cleanupTestCase()
    {
        (void)xdotool({QStringLiteral("keyup"), QStringLiteral("Alt_L")});
        if (m_pulse)
            m_pulse->signal(SIGCONT);
        test::stopProcess(m_app);
        m_target.reset();
        (void)m_keyring.remove(KeychainAccounts::service, KeychainAccounts::officeServerToken);
        m_office.reset();
        m_pulse.reset();
        m_home.reset();
    }

    void everyTakePastesOrSaysWhy_data()
    {
        QTest::addColumn<TakeStep>("beforeKey");
        QTest::addColumn<TakeStep>("held");
        QTest::addColumn<TakeStep>("afterKey");
        // The speech said while the key was held reaches the provider.
        QTest::addColumn<bool>("wordsKept");
        // Both cues played.
        QTest::addColumn<bool>("cuesPlayed");

        using Self = SoundServerDesktopTest;
        const TakeStep nothing = [](Self &) {};
        const TakeStep speech = [](Self &t) { t.speak(); };

        QTest::newRow("a healthy server") << nothing << speech << nothing << true << true;
        // Stopped from just before the key to 2.5 s into the hold, then the words.
        QTest::newRow("stopped around the start cue")
            << TakeStep([](Self &t) { QVERIFY(t.m_pulse->signal(SIGSTOP)); })
            << TakeStep([](Self &t) {
                   QTest::qWait(2500);
                   QVERIFY(t.m_pulse->signal(SIGCONT));
                   t.speak();
               })
            << nothing << true << false;
        QTest::newRow("stopped around the stop cue")
            << nothing
            << TakeStep([](Self &t) {
                   t.speak();
                   QVERIFY(t.m_pulse->signal(SIGSTOP));
               })
            << TakeStep([](Self &t) {
                   QTest::qWait(3000);
                   QVERIFY(t.m_pulse->signal(SIGCONT));
               })
            << true << false;
        QTest::newRow("stopped for a moment in the hold")
            << nothing
            << TakeStep([](Self &t) {
                   t.pauseServer(1500);
                   t.speak();
               })
            << nothing << true << false;
        // Killed 1.5 s into the hold, a new one 0.5 s later; the words go to the new one once the
        // capture records there (on a busy machine that takes a while; the user goes on speaking).
        QTest::newRow("killed and restarted in the hold")
            << nothing
            << TakeStep([](Self &t) {
                   const qsizetype again = appLog().count(QStringLiteral("capture: recording again"));
                   QTest::qWait(1500);
                   t.killServer();
                   QTest::qWait(500);
                   t.restartServer();
                   QVERIFY(QTest::qWaitFor(
                       [&] { return appLog().count(QStringLiteral("capture: recording again")) > again; }, 30000));
                   t.speak();
               })
            << nothing << true << false;
        // The words before the kill are what the take holds.
        QTest::newRow("killed after the words, back after the key")
            << nothing
            << TakeStep([](Self &t) {
                   t.speak();
                   t.killServer();
                   QTest::qWait(500);
               })
            << TakeStep([](Self &t) {
                   QTest::qWait(1500);
                   t.restartServer();
               })
            << true << false;
        QTest::newRow("killed before the key, back in the hold")
            << TakeStep([](Self &t) { t.killServer(); })
            << TakeStep([](Self &t) {
                   QTest::qWait(1000);
                   t.restartServer();
                   t.speak();
               })
            << nothing << false << false;
        QTest::newRow("speakers removed during the start cue")
            << nothing
            << TakeStep([](Self &t) {
                   QVERIFY(t.m_pulse->pactl({"unload-module", t.moduleOf(QStringLiteral("speakers"))}));
                   t.speak();
               })
            << TakeStep([](Self &t) { QVERIFY(t.addSpeakers()); })
            << true << false;
        QTest::newRow("speakers suspended at the stop cue")
            << nothing
            << TakeStep([](Self &t) {
                   t.speak();
                   QVERIFY(t.m_pulse->pactl({"suspend-sink", "speakers", "1"}));
               })
            << TakeStep([](Self &t) {
                   QTest::qWait(1500);
                   QVERIFY(t.m_pulse->pactl({"suspend-sink", "speakers", "0"}));
               })
            << true << false;
        // The microphone's device goes in the hold and comes back. (A remapped source made anew
        // passes its sound on to a stream late: the words may miss the take.)
        QTest::newRow("microphone removed and back in the hold")
            << nothing
            << TakeStep([](Self &t) {
                   QTest::qWait(500);
                   QVERIFY(t.m_pulse->pactl({"unload-module", t.moduleOf(test::PrivatePulseServer::microphoneName)}));
                   QTest::qWait(500);
                   QVERIFY(t.m_pulse->pactl({"load-module", "module-remap-source",
                                             "master=" + test::PrivatePulseServer::sinkName + ".monitor",
                                             "source_name=" + test::PrivatePulseServer::microphoneName}));
                   QVERIFY(t.m_pulse->pactl({"set-default-source", test::PrivatePulseServer::microphoneName}));
                   t.speak();
               })
            << nothing << false << false;
        QTest::newRow("a healthy server again") << nothing << speech << nothing << true << true;
    }

    void everyTakePastesOrSaysWhy()
    {
        QFETCH(TakeStep, beforeKey);
        QFETCH(TakeStep, held);
        QFETCH(TakeStep, afterKey);
        QFETCH(bool, wordsKept);
        QFETCH(bool, cuesPlayed);

        // One app for every take: it lives through all of them.
        if (m_app.state() == QProcess::NotRunning) {
            QVERIFY2(m_app.exitCode() == 0 && m_app.exitStatus() == QProcess::NormalExit, "an earlier take ended the app");
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            m_app.setProcessEnvironment(environment);
            m_app.setProcessChannelMode(QProcess::ForwardedChannels);
            // As at login: a window opened by the start would take the keyboard back from the target.
            m_app.start(executable(), {QStringLiteral("--autostart")});
            QVERIFY(m_app.waitForStarted(5000));
            QTRY_VERIFY_WITH_TIMEOUT(appLog().contains(QStringLiteral("launch window:")), 30000);
        }
        if (!m_target)
            m_target = std::make_unique<test::GivingUpPasteTarget>(0ms, 60000ms);
        QVERIFY(test::activateWindow(m_target->window()));

        const auto failed = qScopeGuard([this] {
            if (QTest::currentTestFailed()) {
                (void)xdotool({QStringLiteral("keyup"), QStringLiteral("Alt_L")});
                m_pulse->signal(SIGCONT);
                qInfo().noquote() << "app log:\n" << appLog().right(8000);
            }
        });
        const qsizetype uploads = m_office->requests().size();
        beforeKey(*this);
        if (QTest::currentTestFailed())
            return;
        const qsizetype from = appLog().size();
        pressKey();
        if (QTest::currentTestFailed())
            return;
        held(*this);
        if (QTest::currentTestFailed())
            return;
        releaseKey();
        afterKey(*this);
        if (QTest::currentTestFailed())
            return;

        // Pasted, or said why; the app still runs.
        QVERIFY2(QTest::qWaitFor([&] { return appLog().mid(from).contains(outcomeLine) || m_app.state() != QProcess::Running; },
                                 60000),
                 "the take neither pasted nor said why");
        QVERIFY2(m_app.state() == QProcess::Running, qPrintable(appEnding()));
        const QString log = appLog().mid(from);
        if (log.contains(QStringLiteral("finish(.success)")))
            QTRY_COMPARE_WITH_TIMEOUT(m_target->pasted().trimmed(), "take number " + QByteArray::number(m_answered - 1), 10000);

        if (wordsKept) {
            const QList<test::RecordedRequest> requests = m_office->requests().mid(uploads);
            const auto upload = std::find_if(requests.cbegin(), requests.cend(),
                                             [](const auto &request) { return request.path == "/transcribe"; });
            QVERIFY2(upload != requests.cend(), "the take was not uploaded");
            const std::optional<test::MultipartPart> file = upload->part("file");
            QVERIFY(file);
            const float level = PauseSegmenter::maxWindowRMS(file->data.mid(AudioFormat::headerSize));
            QVERIFY2(level >= speechLevel, qPrintable(QStringLiteral("the words are not in the take (level %1)").arg(level)));
        }
        if (cuesPlayed) {
            QVERIFY2(log.contains(QStringLiteral("the start cue played")), qPrintable(log));
            QTRY_VERIFY_WITH_TIMEOUT(appLog().mid(from).contains(QStringLiteral("the stop cue played")), 10000);
        }
    }

    // Last: the app quits as asked, after all of it.
    void theAppQuitsAsUsual()
    {
        QVERIFY2(m_app.state() == QProcess::Running, qPrintable(appEnding()));
        m_app.terminate();
        QVERIFY(m_app.waitForFinished(30000));
        QCOMPARE(m_app.exitStatus(), QProcess::NormalExit);
    }
};

int main(int argc, char **argv)
{
    // The build runs every test offscreen; this one needs the real display.
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    SoundServerDesktopTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "SoundServerDesktopTest.moc"
