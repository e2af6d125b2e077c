// The real executable signs in with Google: the welcome screen sends the browser to Google's page
// (a stand-in browser records it), the browser's callback reaches the waiting copy through a second
// launch, and the sign-in finishes against the loopback fakes of Google and the sign-in service.
// Nothing of the callback, its code or the tokens is written to the log.
#include "Auth/GoogleNativeAuth.h"
#include "Support/AppPaths.h"
#include "Support/KeychainStore.h"
#include "testlib/AppExecutable.h"
#include "testlib/DesktopCommands.h"
#include "testlib/FakeAuthServer.h"
#include "testlib/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

using namespace murvane;
using namespace murvane::test;

namespace {

// Gives an empty string when the file can't be opened, so polling on a file not yet written (the
// opener's record, the app's log) reads as empty instead of failing.
QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Makes the parent folders first, because the settings folder in a fresh temporary home may not
// exist yet; the result is true only if every byte was written.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Asks xdotool for a visible window titled exactly "Murvane" and keeps only the first id of its
// newline-separated output; a failed or empty search gives an empty string, which the caller polls
// on.
QString murvaneWindow()
{
    return runCommand(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                  QStringLiteral("--name"), QStringLiteral("^Murvane$")})
        .value_or(QString())
        .section(QLatin1Char('\n'), 0, 0);
}

} // namespace

class SignInDesktopTest : public QObject {
    Q_OBJECT

private slots:
    // The fakes, the settings file and the environment must be ready before the first launch,
    // since the app gets the service address and key from the settings and the Google address from
    // MURVANE_TEST_GOOGLE_URL; the second launch can only be built once the first has opened
    // Google's page and shown its state.
    void googleCallbackFromASecondLaunch()
    {
        const QString executable = test::executable();
        QVERIFY2(QFileInfo(executable).isExecutable(), "MURVANE_EXECUTABLE is not set");
        const QString problem = desktopSessionProblem();
        // An empty text means the desktop session is usable; otherwise the text becomes the
        // failure message.
        QVERIFY2(problem.isEmpty(), qPrintable(problem));

        TempHome home;
        FakeAuthServer auth;
        QVERIFY(auth.listen());
        FakeHttpServer google;
        QVERIFY(google.listen());
        const QString idToken = QStringLiteral("google-id-token-5b1e");
        const QString code = QStringLiteral("4/callback-code-8c2d");
        // The fake Google answers its one queued request with this ID token, and the sign-in fake
        // accepts only that token for its account, so the sign-in succeeds only if the app passes
        // Google's token on unchanged.
        google.enqueue(ScriptedReply::json(QStringLiteral(R"({"id_token":"%1","access_token":"google-access-3a9f"})")
                                               .arg(idToken)
                                               .toUtf8()));
        auth.addIdToken(idToken, QStringLiteral("grace@example.com"));

        QJsonObject settings{{QStringLiteral("launchAtLogin"), false},
                             {QStringLiteral("supabaseURL"), auth.config().projectURL},
                             {QStringLiteral("supabasePublishableKey"), auth.config().publishableKey}};
        QVERIFY(writeFile(AppPaths::settingsFilePath(), QJsonDocument(settings).toJson()));

        // The desktop's URL opener, standing in for the browser: it only writes down what it was given.
        QTemporaryDir tools;
        const QString opened = tools.filePath(QStringLiteral("opened"));
        const QString opener = tools.filePath(QStringLiteral("xdg-open"));
        QVERIFY(writeFile(opener, QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\n").arg(opened).toUtf8()));
        // Owner-only read, write and execute: a PATH lookup finds only executable files, so
        // without the execute bit this recorder would not run.
        QVERIFY(QFile::setPermissions(opener, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));

        QTemporaryDir runtime;
        // Both launches get this same environment, so they share one private runtime directory.
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // Putting the tools folder first makes the recording xdg-open win over the system one.
        environment.insert(QStringLiteral("PATH"), tools.path() + QLatin1Char(':') + environment.value(QStringLiteral("PATH")));
        environment.insert(QStringLiteral("MURVANE_TEST_GOOGLE_URL"), google.url().toString());

        QProcess app;
        app.setProgram(executable);
        app.setProcessEnvironment(environment);
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start();
        QVERIFY(app.waitForStarted(5000));
        // The guard stops the app on every way out of the test, including the early return of a
        // failed check.
        const auto stop = qScopeGuard([&app] { stopProcess(app); });
        // The session lands in the suite's shared keyring: later tests start signed out.
        const auto forget = qScopeGuard([] {
            runCommand(QStringLiteral("secret-tool"), {QStringLiteral("clear"), QStringLiteral("service"),
                                                       KeychainAccounts::service, QStringLiteral("account"),
                                                       KeychainAccounts::qorCloudSession});
        });

        // No tray here: the window opens on the welcome screen with the cursor in the e-mail field.
        // Tab passes the disabled controls by, to "Continue with Google".
        QString window;
        // The assignment inside the lambda keeps the found id, so it can be activated; the search
        // is retried for up to 20 s.
        QVERIFY(QTest::qWaitFor([&] { return !(window = murvaneWindow()).isEmpty(); }, 20000));
        QVERIFY(activateWindow(window));
        QTest::qWait(500);
        // Two Tabs, then space to press the button, each key 100 ms after the one before.
        QVERIFY(runCommand(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--delay"),
                                                       QStringLiteral("100"), QStringLiteral("Tab"),
                                                       QStringLiteral("Tab"), QStringLiteral("space")}));

        QTRY_VERIFY_WITH_TIMEOUT(!readAll(opened).isEmpty(), 15000);
        const QUrl page(readAll(opened).trimmed());
        // Compares the whole URL except the query, so scheme, host, port and path must all match
        // the fake's auth address.
        QCOMPARE(page.toString(QUrl::RemoveQuery), google.url(QStringLiteral("/o/oauth2/v2/auth")).toString());
        const QUrlQuery query(page);
        // The state is kept so that the callback can send it back unchanged.
        const QString state = query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
        QVERIFY(!state.isEmpty());
        const QString scheme = GoogleOAuthClient::builtIn().redirectScheme();
        QCOMPARE(query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded),
                 scheme + QStringLiteral(":/oauthredirect"));

        // The browser opens our scheme with a second launch, which hands the callback over and ends.
        const QString callback = scheme + QStringLiteral(":/oauthredirect?state=%1&code=%2&scope=email")
                                              .arg(state, QString::fromLatin1(QUrl::toPercentEncoding(code)));
        QProcess second;
        second.setProgram(executable);
        // The callback URL is the only argument, as a browser would pass it; the second copy only
        // needs to exit with 0 within 15 s, and the sign-in itself is checked on the first copy.
        second.setArguments({callback});
        second.setProcessEnvironment(environment);
        second.setProcessChannelMode(QProcess::MergedChannels);
        second.start();
        QVERIFY(second.waitForFinished(15000));
        QCOMPARE(second.exitCode(), 0);

        // Exactly one id_token grant at the sign-in fake shows that the first copy finished the
        // exchange.
        QTRY_COMPARE_WITH_TIMEOUT(auth.count(QStringLiteral("/auth/v1/token"), QStringLiteral("id_token")), 1, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(readAll(AppPaths::logFilePath()).contains(
                                     QStringLiteral("signed in from the welcome screen (google)")),
                                 10000);
        QCOMPARE(google.requestCount(), 1);
        // The one Google request is the code exchange; its body must hold the percent-encoded code
        // from the callback.
        QVERIFY(google.requests().first().body.contains(QUrl::toPercentEncoding(code)));
        // The first copy must still be running after handling the callback.
        QCOMPARE(app.state(), QProcess::Running);

        // The app is stopped before its output is read, so the log file and the buffered output
        // hold everything it wrote.
        stopProcess(app);
        // Searches the log file and the merged output of both launches together.
        const QString log = readAll(AppPaths::logFilePath()) + QString::fromUtf8(app.readAll())
            + QString::fromUtf8(second.readAll());
        // Checks the code both raw and percent-encoded, the state, both Google tokens, the session
        // tokens issued by the fake, and the PKCE code_challenge from the page's query.
        for (const QString &secret : {callback, code, QString::fromLatin1(QUrl::toPercentEncoding(code)), state,
                                      idToken, QStringLiteral("google-access-3a9f"), auth.lastAccessToken(),
                                      auth.lastRefreshToken(), query.queryItemValue(QStringLiteral("code_challenge"))})
            QVERIFY2(!log.contains(secret), qPrintable(QStringLiteral("the log holds a secret of the sign-in")));
        // Also rejects any mention of the redirect path, which catches pieces of the callback that
        // the full strings above would miss.
        QVERIFY(!log.contains(QStringLiteral("oauthredirect")));
    }
};

// The test process itself shows no window, so a GUI-less application is enough to drive the app
// from outside.
QTEST_GUILESS_MAIN(SignInDesktopTest)
#include "SignInDesktopTest.moc"
