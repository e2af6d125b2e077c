// The real executable stopped (SIGSTOP, as a swap storm, a frozen session or a suspended machine
// stops it) right as its paste chord reaches a window that waits 5 s for the text, then gives up.
// On waking the app answers the stale request, but the window never takes that answer: nothing was
// pasted, and the take must say so, with the text left on the clipboard, never "Pasted." with the
// user's clipboard put back. Needs the desktop session (X display with a window manager, session
// D-Bus with an unlocked keyring), xdotool, xclip, PulseAudio and espeak-ng, and fails without them.

#include "Application/LaunchWindowPolicy.h"
#include "Platform/Secret/SecretServiceKeychainStore.h"
#include "Settings/Preferences.h"
#include "Settings/SettingsStore.h"
#include "Support/AppPaths.h"
#include "Support/KeychainStore.h"
#include "testlib/AppExecutable.h"
#include "testlib/DesktopCommands.h"
#include "testlib/FakeHttpServer.h"
#include "testlib/OfficeTakeSettings.h"
#include "testlib/PrivatePulseServer.h"
#include "testlib/TempHome.h"
#include "testlib/X11ClipboardPrograms.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <csignal>

using namespace murvane;
using namespace std::chrono_literals;

namespace {

using test::appLog;
using test::executable;

std::optional<QString> clipboardText()
{
    return test::runCommand(QStringLiteral("xclip"), {"-out", "-selection", "clipboard"});
}

} // namespace

class PasteStallDesktopTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempHome> m_home;
    std::unique_ptr<test::PrivatePulseServer> m_pulse;
    std::unique_ptr<test::FakeHttpServer> m_office;
    SecretServiceKeychainStore m_keyring;
    QProcess m_app;
    QProcess m_clipboardOwner;
    QString m_speech;

private slots:
    void initTestCase()
    {
        QVERIFY2(QFileInfo(executable()).isExecutable(), "MURVANE_EXECUTABLE is not set");
        QVERIFY2(qEnvironmentVariable("MURVANE_TEST_SECRET_SERVICE") == QLatin1String("1"),
                 "needs the unlocked keyring of scripts/desktop-session");
        const QString problem = test::desktopSessionProblem();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        for (const QString &tool : {QStringLiteral("espeak-ng"), QStringLiteral("xclip"), QStringLiteral("xdotool")})
            QVERIFY2(!QStandardPaths::findExecutable(tool).isEmpty(),
                     qPrintable(tool + QStringLiteral(" is not installed (scripts/install-deps)")));

        m_home = std::make_unique<test::TempHome>();
        m_pulse = std::make_unique<test::PrivatePulseServer>();
        const std::optional<QString> pulseProblem = m_pulse->start();
        QVERIFY2(!pulseProblem, qPrintable(pulseProblem.value_or(QString())));
        QVERIFY(m_pulse->pactl({"load-module", "module-null-sink", "sink_name=speakers"}));
        QVERIFY(m_pulse->pactl({"set-default-sink", "speakers"}));
        m_speech = m_home->path() + QStringLiteral("/speech.wav");
        QCOMPARE(QProcess::execute(QStringLiteral("espeak-ng"), {"-w", m_speech, "Testing one two three."}), 0);

        m_office = std::make_unique<test::FakeHttpServer>();
        QVERIFY(m_office->listen());
        m_office->setHandler([](const test::RecordedRequest &request) {
            if (request.path == "/transcribe")
                return test::ScriptedReply::json(R"({"text":"never taken"})");
            return test::ScriptedReply::json("{}");
        });
        test::writeOfficeTakeSettings(m_office->url(QStringLiteral("/")));
        QVERIFY(m_keyring.set("office-token", KeychainAccounts::service, KeychainAccounts::officeServerToken).hasValue());
    }

    void cleanup()
    {
        if (QTest::currentTestFailed())
            qInfo().noquote() << "app log:\n" << appLog().right(6000);
        (void)test::runCommand(QStringLiteral("xdotool"), {QStringLiteral("keyup"), QStringLiteral("Alt_L")});
        if (m_app.state() != QProcess::NotRunning)
            ::kill(pid_t(m_app.processId()), SIGCONT);
        test::stopProcess(m_app);
        test::stopProcess(m_clipboardOwner);
    }

    void cleanupTestCase()
    {
        (void)m_keyring.remove(KeychainAccounts::service, KeychainAccounts::officeServerToken);
        m_office.reset();
        m_pulse.reset();
        m_home.reset();
    }

    // Stopped 6 s from the chord; the window asks 300 ms after the chord and waits 5 s.
    void aStallAtTheChordIsNoPaste()
    {
        const QString kept = QStringLiteral("the user's own clipboard");
        m_clipboardOwner.setStandardOutputFile(QProcess::nullDevice());
        m_clipboardOwner.setStandardErrorFile(QProcess::nullDevice());
        m_clipboardOwner.start(QStringLiteral("xclip"), {QStringLiteral("-quiet"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
        QVERIFY(m_clipboardOwner.waitForStarted(5000));
        m_clipboardOwner.write(kept.toUtf8());
        m_clipboardOwner.closeWriteChannel();
        QTRY_COMPARE_WITH_TIMEOUT(clipboardText(), std::optional(kept), 10000);

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        m_app.setProcessEnvironment(environment);
        m_app.setProcessChannelMode(QProcess::ForwardedChannels);
        // As at login: a window opened by the start would take the keyboard back from the target.
        m_app.start(executable(), {QStringLiteral("--autostart")});
        QVERIFY(m_app.waitForStarted(5000));
        QTRY_VERIFY_WITH_TIMEOUT(appLog().contains(QStringLiteral("launch window:")), 30000);

        test::GivingUpPasteTarget target(300ms, 5000ms);
        QVERIFY(test::activateWindow(target.window()));
        const qsizetype starts = appLog().count(QStringLiteral("START recording"));
        QVERIFY(test::runCommand(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QStringLiteral("Alt_L")}));
        QTRY_VERIFY_WITH_TIMEOUT(appLog().count(QStringLiteral("START recording")) > starts, 15000);
        QVERIFY(m_pulse->playIntoMicrophone(m_speech));
        QVERIFY(test::runCommand(QStringLiteral("xdotool"), {QStringLiteral("keyup"), QStringLiteral("Alt_L")}));

        QVERIFY(QTest::qWaitFor([&] { return target.chordCame(); }, 30000));
        ::kill(pid_t(m_app.processId()), SIGSTOP);
        QElapsedTimer stopped;
        stopped.start();
        QVERIFY(QTest::qWaitFor([&] { return target.isDone(); }, 10000));
        QTest::qWait(int(std::max<qint64>(0, 6000 - stopped.elapsed())));
        ::kill(pid_t(m_app.processId()), SIGCONT);

        // Told: not pasted, on the clipboard. Never "Pasted.", never the user's clipboard back.
        QTRY_VERIFY_WITH_TIMEOUT(appLog().contains(QStringLiteral("finish(.error) not pasted, left on the clipboard")), 15000);
        QTest::qWait(1000);
        QCOMPARE(target.pasted(), QByteArray());
        QVERIFY2(!appLog().contains(QStringLiteral("finish(.success)")), qPrintable(appLog().right(3000)));
        QCOMPARE(clipboardText(), std::optional(QStringLiteral("never taken")));
    }
};

int main(int argc, char **argv)
{
    // The build runs every test offscreen; this one needs the real display.
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    PasteStallDesktopTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "PasteStallDesktopTest.moc"
