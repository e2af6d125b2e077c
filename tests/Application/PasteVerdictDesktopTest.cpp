// The real executable pasting into windows of the test's own, and what each take then says: a
// read counts as the paste's when it comes from the process of the window the chord went to, over
// whichever of its X connections, never another program's; every take's word is said, and what it
// says of the clipboard is what the clipboard holds. Reads the app's log, where each word shown is
// written. Needs the desktop session (X display with a window manager, session D-Bus with an
// unlocked keyring), xdotool, xclip, PulseAudio and espeak-ng, and fails without them.

#include "Platform/Secret/SecretServiceKeychainStore.h"
#include "Support/AppPaths.h"
#include "Support/KeychainStore.h"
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
#include <QStandardPaths>
#include <QTest>

#include <atomic>

using namespace murvane;
using namespace std::chrono_literals;

namespace {

using test::appLog;
using test::executable;

std::optional<QString> clipboardText()
{
    return test::runCommand(QStringLiteral("xclip"), {"-out", "-selection", "clipboard"});
}

bool xdotool(const QStringList &arguments)
{
    return test::runCommand(QStringLiteral("xdotool"), arguments).has_value();
}

// What the app's log says each take showed, by the text's length: "Pasted.", "left on the
// clipboard", "something else on the clipboard" or "unconfirmed"; in order.
QStringList said()
{
    QStringList words;
    for (const QString &line : appLog().split(QLatin1Char('\n'))) {
        const qsizetype at = line.indexOf(QLatin1String("finish("));
        if (at < 0 || !line.contains(QLatin1String(" len=")))
            continue;
        const QString length = line.mid(line.indexOf(QLatin1String(" len=")) + 5).section(QLatin1Char(' '), 0, 0);
        const QString word = line.contains(QLatin1String("finish(.success)")) ? QStringLiteral("Pasted.")
                           : line.contains(QLatin1String("left on the clipboard")) ? QStringLiteral("left on the clipboard")
                           : line.contains(QLatin1String("holds something else")) ? QStringLiteral("something else on the clipboard")
                                                                                   : line.mid(at).section(QLatin1Char(' '), 0, 0);
        words.append(word + QStringLiteral(" (") + length + QLatin1Char(')'));
    }
    return words;
}

} // namespace

class PasteVerdictDesktopTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempHome> m_home;
    std::unique_ptr<test::PrivatePulseServer> m_pulse;
    std::unique_ptr<test::FakeHttpServer> m_office;
    SecretServiceKeychainStore m_keyring;
    QProcess m_app;
    QProcess m_clipboardOwner;
    QString m_speech;
    std::shared_ptr<std::atomic<int>> m_takes = std::make_shared<std::atomic<int>>(0);

    // Another program owns the clipboard with `text`, as after a copy there.
    void copyElsewhere(const QString &text)
    {
        test::stopProcess(m_clipboardOwner);
        m_clipboardOwner.setStandardOutputFile(QProcess::nullDevice());
        m_clipboardOwner.setStandardErrorFile(QProcess::nullDevice());
        m_clipboardOwner.start(QStringLiteral("xclip"), {QStringLiteral("-quiet"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
        QVERIFY(m_clipboardOwner.waitForStarted(5000));
        m_clipboardOwner.write(text.toUtf8());
        m_clipboardOwner.closeWriteChannel();
        QTRY_COMPARE_WITH_TIMEOUT(clipboardText(), std::optional(text), 10000);
    }

    void startApp()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        m_app.setProcessEnvironment(environment);
        m_app.setProcessChannelMode(QProcess::ForwardedChannels);
        // As at login: a window opened by the start would take the keyboard back from a target
        // activated before the app had handled its map, a second or more on a busy machine.
        m_app.start(executable(), {QStringLiteral("--autostart")});
        QVERIFY(m_app.waitForStarted(5000));
        QTRY_VERIFY_WITH_TIMEOUT(appLog().contains(QStringLiteral("launch window:")), 30000);
    }

    // Holds the dictation key while the speech plays into the microphone, into `window`.
    void dictateInto(const QString &window)
    {
        // A window just made may not be managed yet.
        QVERIFY(QTest::qWaitFor([&] { return test::activateWindow(window); }, 30000));
        const qsizetype starts = appLog().count(QStringLiteral("START recording"));
        QVERIFY(xdotool({QStringLiteral("keydown"), QStringLiteral("Alt_L")}));
        QTRY_VERIFY_WITH_TIMEOUT(appLog().count(QStringLiteral("START recording")) > starts, 15000);
        QVERIFY(m_pulse->playIntoMicrophone(m_speech));
        QVERIFY(xdotool({QStringLiteral("keyup"), QStringLiteral("Alt_L")}));
    }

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

        // Each take's text tells it apart by its length: "take one", "take number two".
        m_office = std::make_unique<test::FakeHttpServer>();
        QVERIFY(m_office->listen());
        m_office->setHandler([takes = m_takes](const test::RecordedRequest &request) {
            if (request.path == "/transcribe")
                return test::ScriptedReply::json(takes->fetch_add(1) == 0 ? R"({"text":"take one"})"
                                                                           : R"({"text":"take number two"})");
            return test::ScriptedReply::json("{}");
        });
        test::writeOfficeTakeSettings(m_office->url(QStringLiteral("/")));
        QVERIFY(m_keyring.set("office-token", KeychainAccounts::service, KeychainAccounts::officeServerToken).hasValue());
    }

    void init()
    {
        *m_takes = 0;
        QFile::remove(AppPaths::logFilePath());
    }

    void cleanup()
    {
        if (QTest::currentTestFailed())
            qInfo().noquote() << "app log:\n" << appLog().right(8000);
        (void)xdotool({QStringLiteral("keyup"), QStringLiteral("Alt_L")});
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

    // A program that reads the clipboard through a window of a second X connection of its own:
    // its read is the paste's. "Pasted.", and the user's clipboard comes back.
    void aTargetReadingOnASecondConnectionPasted()
    {
        const QString kept = QStringLiteral("the user's own clipboard");
        copyElsewhere(kept);
        startApp();
        if (QTest::currentTestFailed())
            return;
        test::GivingUpPasteTarget target(0ms, 5000ms, test::GivingUpPasteTarget::AsksThrough::aSecondConnection);
        dictateInto(target.window());
        if (QTest::currentTestFailed())
            return;

        QTRY_COMPARE_WITH_TIMEOUT(target.pasted(), QByteArrayLiteral("take one"), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(said(), QStringList{QStringLiteral("Pasted. (8)")}, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(clipboardText(), std::optional(kept), 10000);
        // Nothing else said once the read's bound has passed.
        QTest::qWait(7000);
        QCOMPARE(said(), QStringList{QStringLiteral("Pasted. (8)")});
        QCOMPARE(clipboardText(), std::optional(kept));
    }

    // Another program reads the text after the chord (a clipboard manager that looks at each new
    // clipboard), the target never: no paste. "Not pasted here" at the bound, the text on the
    // clipboard.
    void anotherProgramsReadIsNoPaste()
    {
        copyElsewhere(QStringLiteral("the user's own clipboard"));
        if (QTest::currentTestFailed())
            return;
        startApp();
        if (QTest::currentTestFailed())
            return;
        test::GivingUpPasteTarget deaf(std::chrono::hours(1), 0ms);
        dictateInto(deaf.window());
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(deaf.chordCame(), 30000);
        QCOMPARE(clipboardText(), std::optional(QStringLiteral("take one")));
        QTRY_VERIFY_WITH_TIMEOUT(appLog().contains(QStringLiteral("read by another program than the paste's target")), 10000);

        QTRY_COMPARE_WITH_TIMEOUT(said(), QStringList{QStringLiteral("left on the clipboard (8)")}, 15000);
        QCOMPARE(clipboardText(), std::optional(QStringLiteral("take one")));
    }

    // A second take 2 s after the chord of a take into a window that never reads: its paste does
    // not wait for the first one's bound, and both takes' words are said, the first's after the
    // second's own, each true of the clipboard: the first text is there again after a second paste
    // that was read; after one that was not, the second text is.
    void aSecondTakeWhileTheFirstWaitsForItsRead_data()
    {
        QTest::addColumn<bool>("secondTargetReads");
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QString>("clipboard");
        // The second text is spaced from the first: " take number two".
        QTest::newRow("the second target reads")
            << true << QStringList{"Pasted. (16)", "left on the clipboard (8)"} << "take one";
        QTest::newRow("the second target never reads either")
            << false << QStringList{"something else on the clipboard (8)", "left on the clipboard (16)"}
            << "take number two"; // as xclip's output is read: trimmed
    }
    void aSecondTakeWhileTheFirstWaitsForItsRead()
    {
        QFETCH(bool, secondTargetReads);
        QFETCH(QStringList, words);
        QFETCH(QString, clipboard);
        copyElsewhere(QStringLiteral("the user's own clipboard"));
        if (QTest::currentTestFailed())
            return;
        startApp();
        if (QTest::currentTestFailed())
            return;
        test::GivingUpPasteTarget deaf(std::chrono::hours(1), 0ms);
        test::GivingUpPasteTarget reader(0ms, 5000ms);
        dictateInto(deaf.window());
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(deaf.chordCame(), 30000);
        QTest::qWait(2000);

        dictateInto(secondTargetReads ? reader.window() : deaf.window());
        if (QTest::currentTestFailed())
            return;
        if (secondTargetReads)
            QTRY_COMPARE_WITH_TIMEOUT(reader.pasted(), QByteArrayLiteral(" take number two"), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(said(), words, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(clipboardText(), std::optional(clipboard), 10000);
        // The first waited until the second came, not to its bound.
        QVERIFY(appLog().contains(QStringLiteral("had not read the text when the next one came")));
        QVERIFY(!appLog().contains(QStringLiteral("did not read the text within")) || !secondTargetReads);
    }

    // The user copies something while the paste waits for its target's read: the take does not
    // say the text is on the clipboard, which holds the user's copy.
    void aCopyWhileThePasteWaits()
    {
        copyElsewhere(QStringLiteral("the user's own clipboard"));
        if (QTest::currentTestFailed())
            return;
        startApp();
        if (QTest::currentTestFailed())
            return;
        test::GivingUpPasteTarget deaf(std::chrono::hours(1), 0ms);
        dictateInto(deaf.window());
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY_WITH_TIMEOUT(deaf.chordCame(), 30000);
        const QString copied = QStringLiteral("copied while it waited");
        copyElsewhere(copied);

        QTRY_COMPARE_WITH_TIMEOUT(said(), QStringList{QStringLiteral("something else on the clipboard (8)")}, 15000);
        QCOMPARE(clipboardText(), std::optional(copied));
    }
};

int main(int argc, char **argv)
{
    // The build runs every test offscreen; this one needs the real display.
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    PasteVerdictDesktopTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "PasteVerdictDesktopTest.moc"
