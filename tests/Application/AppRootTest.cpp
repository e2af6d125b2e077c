#include "App/AppState.h"
#include "App/Lists/HistoryModel.h"
#include "App/Lists/ManualWordsModel.h"
#include "Application/AppRoot.h"
#include "Auth/AuthSession.h"
#include "MainWindow/SettingsPageModel.h"
#include "Platform/Linux/XdgAutostartLoginItem.h"
#include "History/HistoryStore.h"
#include "Settings/Preferences.h"
#include "Support/AppPaths.h"
#include "Support/KeychainStore.h"
#include "Support/Log.h"
#include "testlib/FakePlatform.h"
#include "testlib/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

using namespace murvane;
using namespace murvane::test;

namespace {

class UnavailableKeychain final : public KeychainStore {
public:
    Status<KeychainError> set(const QByteArray &, const QString &, const QString &) override { return fail(); }
    Result<std::optional<QByteArray>, KeychainError> get(const QString &, const QString &) override
    {
        return Failure{KeychainError{KeychainError::Unavailable, QStringLiteral("no Secret Service")}};
    }
    Status<KeychainError> remove(const QString &, const QString &) override { return fail(); }

private:
    static Status<KeychainError> fail() { return Failure{KeychainError{KeychainError::Unavailable, {}}}; }
};

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A program the session could start, at `path`.
void makeProgram(const QString &path)
{
    writeFile(path, "#!/bin/sh\n");
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
}

AppRoot::Options headless()
{
    AppRoot::Options options;
    options.withShell = false;
    return options;
}

bool logged(const RecordingLogSink &sink, const QString &text)
{
    for (const auto &entry : sink.entries()) {
        if (entry.message.contains(text))
            return true;
    }
    return false;
}

} // namespace

class AppRootTest : public QObject {
    Q_OBJECT

private slots:
    void startsFromTheUsersFiles()
    {
        TempHome home;
        writeFile(AppPaths::settingsFilePath(), R"({"launchAtLogin": false, "mrv.appearance": "dark"})");
        FakePlatform platform;
        QVERIFY(platform.keychain->set("session", KeychainAccounts::service, KeychainAccounts::qorCloudSession));

        AppRoot root(platform.backends(), headless());
        QSignalSpy keyring(&root, &AppRoot::keyringOpened);
        root.start();

        QCOMPARE(root.preferences().appearance(), AppAppearance::dark);
        QCOMPARE(platform.loginItem->calls, QStringList()); // off and not registered: left alone
        QVERIFY(keyring.wait(5000));
        QCOMPARE(keyring.first().first().toBool(), true);
        QVERIFY(logged(*platform.logSink, QStringLiteral("keyring opened")));
        QVERIFY(!logged(*platform.logSink, QStringLiteral("session"))); // never the secret

        // The data folder is the user's alone; the log file has the start line.
        QVERIFY(root.hasSupportFolder());
        QCOMPARE(QFileInfo(AppPaths::supportDirectory()).permissions() & 0x0077, QFileDevice::Permissions());
        QVERIFY(logged(*platform.logSink, QStringLiteral(" started (pid ")));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(AppPaths::logFilePath()).size() > 0, 5000);
    }

    void keepsTheAutostartEntryInStepWithTheSetting()
    {
        TempHome home;
        FakePlatform platform;
        AppRoot root(platform.backends(), headless());
        root.start();
        // Opening at login is on by default.
        QCOMPARE(platform.loginItem->calls, QStringList{QStringLiteral("register")});

        // The switch goes through the central state, which applies it once, at once.
        platform.loginItem->failure = QStringLiteral("read-only autostart folder");
        root.appState().setLaunchAtLogin(false);
        QCOMPARE(root.preferences().launchAtLogin(), false);
        QTest::qWait(50);
        QCOMPARE(platform.loginItem->calls, (QStringList{QStringLiteral("register"), QStringLiteral("unregister")}));
        int failures = 0;
        for (const auto &entry : platform.logSink->entries())
            failures += entry.message.contains(QStringLiteral("read-only autostart folder")) ? 1 : 0;
        QCOMPARE(failures, 1);
    }

    // The autostart entry as the desktop's startup settings leave it: the first start places it;
    // removed or switched off there, the next start turns the setting off and leaves the file as it
    // is, and so does every start after. The executable has moved since the first start: an entry
    // of ours follows it, one the user pointed elsewhere stays theirs.
    void loginEntryChangedOutsideMurvane_data()
    {
        QTest::addColumn<QByteArray>("from"); // the text replaced in the entry; "remove" removes it
        QTest::addColumn<QByteArray>("to");
        QTest::addColumn<bool>("stillOn");
        QTest::addColumn<bool>("follows"); // the entry is ours and now starts the moved executable
        const QByteArray gnomeOn = "X-GNOME-Autostart-enabled=true\n";
        QTest::newRow("left alone") << QByteArray() << QByteArray() << true << true;
        QTest::newRow("removed") << QByteArray("remove") << QByteArray() << false << false;
        QTest::newRow("Hidden=true") << gnomeOn << QByteArray("Hidden=true\n") << false << false;
        QTest::newRow("GNOME's switch off") << gnomeOn << QByteArray("X-GNOME-Autostart-enabled=false\n") << false << false;
        QTest::newRow("linked to the new place") << QByteArray("\"/opt/murvane\"") << QByteArray("\"$LINK\"") << true
                                                  << false;
        QTest::newRow("unquoted") << QByteArray("\"/opt/murvane\"") << QByteArray("/opt/murvane") << true << true;
        QTest::newRow("user's own wrapper") << QByteArray("\"/opt/murvane\"") << QByteArray("\"$WRAPPER\"") << true
                                             << false;
        QTest::newRow("user's own arguments") << QByteArray("--autostart") << QByteArray("--autostart --verbose") << true
                                               << true;
        QTest::newRow("behind env") << QByteArray("Exec=") << QByteArray("Exec=env GDK_BACKEND=x11 ") << true << true;
    }

    void loginEntryChangedOutsideMurvane()
    {
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QFETCH(bool, stillOn);
        QFETCH(bool, follows);
        TempHome home;
        FakePlatform platform;
        PlatformBackends backends = platform.backends();
        QString executable = QStringLiteral("/opt/murvane");
        backends.loginItem = [&executable] {
            return std::make_shared<XdgAutostartLoginItem>(AppPaths::autostartFilePath(), executable);
        };
        const QString entry = AppPaths::autostartFilePath();
        {
            AppRoot first(backends, headless());
            first.start();
            QVERIFY(first.preferences().launchAtLogin());
        }
        QFile written(entry);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QByteArray contents = written.readAll();
        written.close();
        QVERIFY(contents.contains("Exec=\"/opt/murvane\" --autostart\n"));

        // Installed elsewhere since; a link may lead to it, and so may a wrapper of the user's.
        const QString installed = home.path() + QStringLiteral("/bin/murvane");
        const QString wrapper = home.path() + QStringLiteral("/bin/start-murvane");
        for (const QString &program : {installed, wrapper})
            makeProgram(program);
        const QString link = home.path() + QStringLiteral("/murvane");
        QVERIFY(QFile::link(installed, link));
        executable = installed;
        if (from == "remove") {
            QVERIFY(QFile::remove(entry));
        } else if (!from.isEmpty()) {
            QVERIFY(contents.contains(from));
            contents.replace(from,
                             QByteArray(to).replace("$LINK", QFile::encodeName(link)).replace("$WRAPPER", QFile::encodeName(wrapper)));
            writeFile(entry, contents);
        }
        // Followed, the program alone changes in the Exec line.
        QByteArray expected = contents;
        if (follows) {
            const QByteArray quoted = "\"" + QFile::encodeName(installed) + "\"";
            if (!expected.contains("\"/opt/murvane\""))
                expected.replace("/opt/murvane", quoted);
            else
                expected.replace("\"/opt/murvane\"", quoted);
        }

        for (int start = 0; start < 2; ++start) {
            AppRoot again(backends, headless());
            again.start();
            QCOMPARE(again.preferences().launchAtLogin(), stillOn);
            QCOMPARE(QFileInfo::exists(entry), from != "remove");
            if (QFileInfo::exists(entry)) {
                QFile file(entry);
                QVERIFY(file.open(QIODevice::ReadOnly));
                QCOMPARE(file.readAll(), expected);
            }
        }
    }

    // Only a start without a settings file places the autostart entry; a file without the value
    // (damaged, or written by hand) follows the entry as the desktop has it and leaves it alone.
    void firstStartIsAStartWithoutASettingsFile_data()
    {
        QTest::addColumn<QByteArray>("settings"); // empty: no file
        QTest::addColumn<QByteArray>("entry");    // empty: absent
        QTest::addColumn<bool>("on");
        const QByteArray readme = R"({"sttProvider": "deepgram", "transcriptionEngine": "batch"})";
        const QByteArray entry = "[Desktop Entry]\nType=Application\nExec=true --autostart\n";
        QTest::newRow("no file") << QByteArray() << QByteArray() << true;
        QTest::newRow("damaged, entry absent") << QByteArray("{\"mrv.appearance\": \"dark\", \"launchAt") << QByteArray()
                                               << false;
        QTest::newRow("README's example, entry absent") << readme << QByteArray() << false;
        QTest::newRow("README's example, entry present") << readme << entry << true;
        QTest::newRow("README's example, entry hidden") << readme << entry + "Hidden=true\n" << false;
        // Settings reset by deleting the file: the desktop's switch is still the user's word.
        QTest::newRow("no file, entry present") << QByteArray() << entry << true;
        QTest::newRow("no file, entry hidden") << QByteArray() << entry + "Hidden=true\n" << false;
        QTest::newRow("no file, GNOME's switch off") << QByteArray() << entry + "X-GNOME-Autostart-enabled=false\n"
                                                    << false;
        // Switched back on in the desktop's startup settings while the setting was off.
        QTest::newRow("setting off, entry on") << QByteArray(R"({"launchAtLogin": false})") << entry << true;
    }

    void firstStartIsAStartWithoutASettingsFile()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QByteArray, entry);
        QFETCH(bool, on);
        TempHome home;
        if (!settings.isEmpty())
            writeFile(AppPaths::settingsFilePath(), settings);
        if (!entry.isEmpty())
            writeFile(AppPaths::autostartFilePath(), entry);
        const QString running = home.path() + QStringLiteral("/bin/murvane");
        makeProgram(running);
        FakePlatform platform;
        PlatformBackends backends = platform.backends();
        backends.loginItem = [&running] {
            return std::make_shared<XdgAutostartLoginItem>(AppPaths::autostartFilePath(), running);
        };
        {
            AppRoot root(backends, headless());
            root.start();
            QCOMPARE(root.preferences().launchAtLogin(), on);
            QCOMPARE(root.preferences().storedBool(QStringLiteral("launchAtLogin")), std::optional<bool>(on));
            // What the damage cost is said on the Settings page, as the Dictionary page says it of its files;
            // the member before the cut is kept.
            SettingsPageModel page;
            page.setAppState(&root.appState());
            if (QTest::currentDataTag() == QLatin1String("damaged, entry absent")) {
                QCOMPARE(root.preferences().appearance(), AppAppearance::dark);
                QVERIFY2(page.settingsError().contains(QStringLiteral("kept as settings.json.corrupt")),
                         qPrintable(page.settingsError()));
            } else {
                QVERIFY2(page.settingsError().isEmpty(), qPrintable(page.settingsError()));
            }
        }
        if (settings.isEmpty() && entry.isEmpty()) {
            QVERIFY(QFile::exists(AppPaths::autostartFilePath())); // placed
        } else {
            QCOMPARE(QFile::exists(AppPaths::autostartFilePath()), !entry.isEmpty());
            if (!entry.isEmpty()) {
                QFile file(AppPaths::autostartFilePath());
                QVERIFY(file.open(QIODevice::ReadOnly));
                QCOMPARE(file.readAll(), entry); // left as it was
            }
        }
        // The next start reads the value stored.
        AppRoot again(backends, headless());
        again.start();
        QCOMPARE(again.preferences().launchAtLogin(), on);
    }

    // The executable moved: an entry whose program is gone has its Exec line pointed here, every
    // other line as the user wrote it, and a link in the entry's place is replaced, not written
    // through. An entry whose program still exists (an installed copy while a build runs once, the
    // user's own wrapper of that name) is left as it is.
    void aMovedExecutableChangesTheExecLineAlone_data()
    {
        QTest::addColumn<QString>("program"); // the entry's, under the home; made when `exists`
        QTest::addColumn<bool>("exists");
        QTest::addColumn<bool>("linked"); // the entry is a link into the user's own files
        QTest::newRow("program gone") << "old/murvane" << false << false;
        QTest::newRow("program gone, entry a link") << "old/murvane" << false << true;
        QTest::newRow("an installed copy") << "installed/murvane" << true << false;
        QTest::newRow("the user's wrapper") << "bin/murvane" << true << true;
    }

    void aMovedExecutableChangesTheExecLineAlone()
    {
        QFETCH(QString, program);
        QFETCH(bool, exists);
        QFETCH(bool, linked);
        TempHome home;
        const QString programPath = home.path() + QLatin1Char('/') + program;
        if (exists)
            makeProgram(programPath);
        const QByteArray entry = "# mine\n[Desktop Entry]\nType=Application\nName=Murvane\nName[de]=Murvane (Diktat)\n"
                                 "Exec=\"" + QFile::encodeName(programPath) + "\" --autostart\n"
                                 "OnlyShowIn=GNOME;XFCE;\nX-GNOME-Autostart-Delay=10\n\n[Desktop Action quiet]\nExec=x\n";
        const QString entryPath = AppPaths::autostartFilePath();
        const QString target = home.path() + QStringLiteral("/dotfiles/murvane.desktop");
        writeFile(linked ? target : entryPath, entry);
        if (linked) {
            QVERIFY(QDir().mkpath(QFileInfo(entryPath).absolutePath()));
            QVERIFY(QFile::link(target, entryPath));
        }
        writeFile(AppPaths::settingsFilePath(), R"({"launchAtLogin": true})");
        // A desktop the entry is shown in: elsewhere it starts nothing, as the desktop reads it.
        const std::optional<QByteArray> desktop = qEnvironmentVariableIsSet("XDG_CURRENT_DESKTOP")
            ? std::optional(qgetenv("XDG_CURRENT_DESKTOP")) : std::nullopt;
        qputenv("XDG_CURRENT_DESKTOP", "XFCE");
        const auto restoreDesktop = qScopeGuard([&desktop] {
            if (desktop)
                qputenv("XDG_CURRENT_DESKTOP", *desktop);
            else
                qunsetenv("XDG_CURRENT_DESKTOP");
        });

        const QString running = home.path() + QStringLiteral("/build/murvane");
        makeProgram(running);
        FakePlatform platform;
        PlatformBackends backends = platform.backends();
        backends.loginItem = [&running] {
            return std::make_shared<XdgAutostartLoginItem>(AppPaths::autostartFilePath(), running);
        };
        {
            AppRoot root(backends, headless());
            root.start();
            QVERIFY(root.preferences().launchAtLogin());
        }
        QByteArray expected = entry;
        if (!exists)
            expected.replace("Exec=\"" + QFile::encodeName(programPath), "Exec=\"" + QFile::encodeName(running));
        QFile file(entryPath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), expected);
        if (linked) {
            QCOMPARE(QFileInfo(entryPath).isSymLink(), exists); // replaced only when rewritten
            QFile kept(target);
            QVERIFY(kept.open(QIODevice::ReadOnly));
            QCOMPARE(kept.readAll(), entry);
        }
    }

    void theCentralStateHoldsTheDataAndTheSessionTheRootBuilt()
    {
        TempHome home;
        FakePlatform platform;
        AppRoot root(platform.backends(), headless());
        AppState &state = root.appState();
        QCOMPARE(&root.authSession(), &state.auth());
        QCOMPARE(root.accessTokens().get(), static_cast<AccessTokenSource *>(&state.auth()));
        QCOMPARE(&root.preferences(), &state.preferences());
        QVERIFY(root.cleanupQuotaGate());
        QCOMPARE(root.dataFiles().history, AppPaths::supportDirectory() + QStringLiteral("/history.json"));

        // Its files are the data folder's; the history model follows its store.
        state.history().appendHistory(QStringLiteral("hello there"), 1.0, std::nullopt);
        QCOMPARE(state.history().entries(), root.historyStore().entries());
        state.manualWords().addHint(QStringLiteral("Qorvane"));
        root.historyStore().flush();
        QVERIFY(QFileInfo::exists(AppPaths::supportDirectory() + QStringLiteral("/history.json")));
        QVERIFY(QFileInfo::exists(AppPaths::supportDirectory() + QStringLiteral("/manual-hints.json")));
    }

    void reportsAKeyringItCannotOpen()
    {
        TempHome home;
        FakePlatform platform;
        PlatformBackends backends = platform.backends();
        backends.keychainStore = [] { return std::make_shared<UnavailableKeychain>(); };
        AppRoot root(std::move(backends), headless());
        QSignalSpy keyring(&root, &AppRoot::keyringOpened);
        root.start();
        QVERIFY(keyring.wait(5000));
        QCOMPARE(keyring.first().first().toBool(), false);
        QVERIFY(logged(*platform.logSink, QStringLiteral("keyring unavailable: no keyring service answers")));
    }
};

QTEST_MAIN(AppRootTest)
#include "AppRootTest.moc"
