// A new user of a build without an account service (as scripts/run makes), on a desktop without a
// tray: the real executable with fresh folders shows the welcome card, which says why signing in
// is unavailable and goes on to the pages; the window opens the settings with Ctrl+, and quits
// with Ctrl+Q. A session left in the keyring signs out to the same card and its way on.
#include "Auth/AuthTokens.h"
#include "Support/AppInfo.h"
#include "Support/KeychainStore.h"
#include "testlib/AtSpiTree.h"
#include "testlib/DesktopCommands.h"
#include "testlib/TempHome.h"

#include <QDateTime>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace murvane;
using namespace murvane::test;

namespace {

const QString continueName = QStringLiteral("Continue without an account");

QString murvaneWindow()
{
    return runCommand(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                  QStringLiteral("--name"), QStringLiteral("^Murvane$")})
        .value_or(QString())
        .section(QLatin1Char('\n'), 0, 0);
}

// The first node called `name` that shows on screen (or, `onScreen` false, that is in the window
// at all: a page's row scrolled out of view), once there is one.
std::optional<AtSpiNode> waitForShown(const QString &name, uint role = 0, int limitMs = 20000, bool onScreen = true)
{
    std::optional<AtSpiNode> found;
    const bool shown = QTest::qWaitFor([&] {
        const QList<AtSpiNode> nodes = readApplication(AppInfo::name);
        for (const AtSpiNode &node : nodes) {
            if (node.name == name && (role == 0 || node.role == role) && (!onScreen || node.isShown())) {
                found = node;
                return true;
            }
        }
        return false;
    }, limitMs);
    return shown ? found : std::nullopt;
}

bool secretTool(const QStringList &arguments, const QByteArray &input = {})
{
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), arguments);
    if (!tool.waitForStarted(5000))
        return false;
    tool.write(input);
    tool.closeWriteChannel();
    return tool.waitForFinished(10000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

struct App {
    QTemporaryDir runtime;
    QProcess process;

    bool start(const QString &executable)
    {
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        process.setProgram(executable);
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start();
        return process.waitForStarted(5000);
    }

    // Ctrl+Q in the app's window: it ends the ordinary way.
    bool quitByKeyboard()
    {
        const QString window = murvaneWindow();
        return !window.isEmpty() && activateWindow(window)
            && runCommand(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+q")})
            && process.waitForFinished(15000) && process.exitStatus() == QProcess::NormalExit
            && process.exitCode() == 0;
    }

    ~App() { stopProcess(process); }
};

} // namespace

class FirstRunDesktopTest : public QObject {
    Q_OBJECT

    QString m_executable;

private slots:
    void initTestCase()
    {
        m_executable = qEnvironmentVariable("MURVANE_EXECUTABLE");
        QVERIFY2(QFileInfo(m_executable).isExecutable(), "MURVANE_EXECUTABLE is not set");
        const QString problem = desktopSessionProblem();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QVERIFY2(qEnvironmentVariableIsSet("MURVANE_TEST_SECRET_SERVICE"), "run inside scripts/desktop-session");
    }

    void welcomeCardLeadsOnToThePagesAndCtrlQQuits()
    {
        TempHome home;
        // A fresh start has no stored session; the suite's keyring is shared with earlier tests.
        // (secret-tool fails when there was nothing to clear.)
        secretTool({QStringLiteral("clear"), QStringLiteral("service"), KeychainAccounts::service,
                    QStringLiteral("account"), KeychainAccounts::qorCloudSession});
        App app;
        QVERIFY(app.start(m_executable));

        // No tray here: the window opens on the welcome card, which says why and offers the way on.
        const std::optional<AtSpiNode> way = waitForShown(continueName, ATSPI_ROLE_PUSH_BUTTON);
        QVERIFY2(way, "no way on from the welcome card");
        const QList<AtSpiNode> card = readApplication(AppInfo::name);
        const auto explained = std::find_if(card.cbegin(), card.cend(), [](const AtSpiNode &node) {
            return node.isShown() && node.name.startsWith(QLatin1String("Signing in isn't available"));
        });
        QVERIFY2(explained != card.cend(), "the card's reason is not exposed to screen readers");
        // Heard with the focus on the way on, too.
        QVERIFY2(way->description == explained->name, qPrintable(describeForFailure(*way)));
        const std::optional<AtSpiNode> email = findNode(card, QStringLiteral("Email"));
        QVERIFY(email);
        QVERIFY2(!email->has(ATSPI_STATE_ENABLED), qPrintable(describeForFailure(*email)));

        // The way on has the keyboard focus: Return goes on, past the permissions if one is missing.
        const QString window = murvaneWindow();
        QVERIFY(activateWindow(window));
        QVERIFY(runCommand(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")}));
        if (const auto later = waitForShown(QStringLiteral("I'll finish later"), 0, 3000))
            QVERIFY(pressNode(*later));
        QVERIFY2(waitForShown(QStringLiteral("Sidebar")), "the pages did not show");

        // Ctrl+, opens the settings; Ctrl+Q quits.
        QVERIFY(activateWindow(window));
        QVERIFY(runCommand(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+comma")}));
        QVERIFY2(waitForShown(QStringLiteral("Open at login"), ATSPI_ROLE_CHECK_BOX, 20000, false),
                 "the settings did not show");
        QVERIFY(app.quitByKeyboard());
    }

    void signOutLandsOnTheSameCard()
    {
        TempHome home;
        AuthTokens tokens;
        tokens.accessToken = QStringLiteral("header.payload.signature");
        tokens.refreshToken = QStringLiteral("refresh-1");
        tokens.expiresAt = QDateTime::currentDateTimeUtc().addSecs(3600);
        tokens.userID = QStringLiteral("user-1");
        tokens.email = QStringLiteral("ada@example.com");
        const QStringList item{QStringLiteral("service"), KeychainAccounts::service, QStringLiteral("account"),
                               KeychainAccounts::qorCloudSession};
        QVERIFY(secretTool(QStringList{QStringLiteral("store"), QStringLiteral("--label=Murvane test session")} + item,
                           tokens.toStoredJson()));
        const auto clear = qScopeGuard([&] { secretTool(QStringList{QStringLiteral("clear")} + item); });

        App app;
        QVERIFY(app.start(m_executable));
        const std::optional<AtSpiNode> account =
            waitForShown(QStringLiteral("ada, Signed in. Opens Account"), ATSPI_ROLE_PUSH_BUTTON);
        QVERIFY2(account, "the stored session did not open the pages");
        QVERIFY(pressNode(*account));
        const std::optional<AtSpiNode> signOut = waitForShown(QStringLiteral("Sign out"), ATSPI_ROLE_PUSH_BUTTON);
        QVERIFY(signOut);
        QVERIFY(pressNode(*signOut));

        const std::optional<AtSpiNode> way = waitForShown(continueName, ATSPI_ROLE_PUSH_BUTTON);
        QVERIFY2(way, "signing out did not land on the card with its way on");
        QVERIFY(pressNode(*way));
        if (const auto later = waitForShown(QStringLiteral("I'll finish later"), 0, 3000))
            QVERIFY(pressNode(*later));
        const std::optional<AtSpiNode> row = waitForShown(QStringLiteral("Not signed in. Opens Account"));
        QVERIFY2(row, "the pages did not show again, signed out");
        QVERIFY(app.quitByKeyboard());
    }
};

QTEST_MAIN(FirstRunDesktopTest)
#include "FirstRunDesktopTest.moc"
