// A new user of a build without an account service (as scripts/run makes), on a desktop without a
// tray: the real executable with fresh folders never shows the welcome card, at the first start or
// the next; it opens on the pages (past the permissions), whose account page says why signing in is
// unavailable and offers no sign-in; the window opens the settings with Ctrl+, and quits with
// Ctrl+Q. A session left in the keyring signs out to that same account page.
#include "Auth/AuthTokens.h"
#include "Support/AppInfo.h"
#include "MainWindow/AccountController.h"
#include "Support/KeychainStore.h"
#include "testlib/AtSpiTree.h"
#include "testlib/AppExecutable.h"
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

// The welcome card's tagline and its sign-in controls: none may show.
const QStringList welcomeNames{QStringLiteral("Speak. It types."), QStringLiteral("Continue with Google"),
                               QStringLiteral("Sign in"), QStringLiteral("Sign in…")};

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

// Waits for `name` to show, and fails (with what showed) when any of `forbidden` showed meanwhile.
std::optional<AtSpiNode> waitForShownWithout(const QString &name, const QStringList &forbidden, QString &seen,
                                            int limitMs = 20000)
{
    std::optional<AtSpiNode> found;
    QTest::qWaitFor([&] {
        const QList<AtSpiNode> nodes = readApplication(AppInfo::name);
        for (const AtSpiNode &node : nodes) {
            if (node.isShown() && forbidden.contains(node.name) && seen.isEmpty())
                seen = describeForFailure(node);
            if (node.name == name && node.isShown())
                found = node;
        }
        return found.has_value() || !seen.isEmpty();
    }, limitMs);
    return seen.isEmpty() ? found : std::nullopt;
}

// Past the permissions screen (when a permission is missing) to the pages; the welcome card never.
bool reachThePages(QString &seen)
{
    if (const auto later = waitForShown(QStringLiteral("I'll finish later"), 0, 3000))
        pressNode(*later);
    return waitForShownWithout(QStringLiteral("Sidebar"), welcomeNames, seen).has_value();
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
        m_executable = test::executable();
        QVERIFY2(QFileInfo(m_executable).isExecutable(), "MURVANE_EXECUTABLE is not set");
        const QString problem = desktopSessionProblem();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QVERIFY2(qEnvironmentVariableIsSet("MURVANE_TEST_SECRET_SERVICE"), "run inside scripts/desktop-session");
    }

    void noWelcomeCardAtEitherStart()
    {
        TempHome home;
        // A fresh start has no stored session; the suite's keyring is shared with earlier tests.
        // (secret-tool fails when there was nothing to clear.)
        secretTool({QStringLiteral("clear"), QStringLiteral("service"), KeychainAccounts::service,
                    QStringLiteral("account"), KeychainAccounts::qorCloudSession});
        for (int start = 1; start <= 2; ++start) {
            App app;
            QVERIFY(app.start(m_executable));
            QString seen;
            QVERIFY2(reachThePages(seen), qPrintable(QStringLiteral("start %1: %2").arg(start).arg(seen)));

            // The account page says why there is no sign-in, and offers none.
            const std::optional<AtSpiNode> account =
                waitForShown(QStringLiteral("Not signed in. Opens Account"), ATSPI_ROLE_PUSH_BUTTON);
            QVERIFY(account);
            QVERIFY(pressNode(*account));
            QVERIFY2(waitForShownWithout(AccountController::noAccountServiceNote(), welcomeNames, seen),
                     qPrintable(seen.isEmpty() ? QStringLiteral("the account page does not say why") : seen));

            // Ctrl+, opens the settings; Ctrl+Q quits.
            const QString window = murvaneWindow();
            QVERIFY(activateWindow(window));
            QVERIFY(runCommand(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+comma")}));
            QVERIFY2(waitForShown(QStringLiteral("Open at login"), ATSPI_ROLE_CHECK_BOX, 20000, false),
                     "the settings did not show");
            QVERIFY(app.quitByKeyboard());
        }
    }

    void signOutStaysOnTheAccountPage()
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

        QString seen;
        QVERIFY2(waitForShownWithout(AccountController::noAccountServiceNote(), welcomeNames, seen),
                 qPrintable(seen.isEmpty() ? QStringLiteral("signing out did not stay on the account page") : seen));
        QVERIFY(waitForShown(QStringLiteral("Not signed in. Opens Account")));
        QVERIFY(app.quitByKeyboard());
    }
};

QTEST_MAIN(FirstRunDesktopTest)
#include "FirstRunDesktopTest.moc"
