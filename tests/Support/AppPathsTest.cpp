/*
 * Tests AppPaths, which derives its folders from the XDG base directories set by TempHome and
 * falls back to ~/.local/state when XDG_STATE_HOME is relative. It also checks that
 * ensureSupportDirectory creates missing parents, succeeds when the folder already exists, and
 * enforces user-only permissions.
 */
#include "Support/AppPaths.h"

#include "testlib/TempHome.h"

#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>

using namespace murvane;

class AppPathsTest : public QObject {
    Q_OBJECT

private slots:
    void followsTheXdgFolders()
    {
        test::TempHome home;
        QCOMPARE(AppPaths::supportDirectory(), home.dataHome() + "/Murvane");
        QCOMPARE(AppPaths::settingsFilePath(), home.configHome() + "/Murvane/settings.json");
        QCOMPARE(AppPaths::logFilePath(), home.stateHome() + "/Murvane/Murvane.log");
        QCOMPARE(AppPaths::autostartFilePath(), home.configHome() + "/autostart/murvane.desktop");

        // A relative XDG_STATE_HOME is invalid and ignored.
        qputenv("XDG_STATE_HOME", "relative/state");
        // A relative XDG_STATE_HOME is ignored, falling back to .local/state under the temporary
        // home.
        QCOMPARE(AppPaths::logFilePath(), home.path() + "/.local/state/Murvane/Murvane.log");
    }

    void supportFolderIsCreatedUserOnly()
    {
        test::TempHome home;
        QVERIFY(!QFileInfo::exists(AppPaths::supportDirectory()));
        QVERIFY(AppPaths::ensureSupportDirectory()); // parents are missing too
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(AppPaths::supportDirectory()).constData(), &info), 0);
        // Masking with 07777 drops the file-type bits, leaving only permission bits; 0700 means
        // owner-only access.
        QCOMPARE(info.st_mode & 07777, mode_t(0700));
        QVERIFY(AppPaths::ensureSupportDirectory()); // already there is fine

        // One that exists with wider permissions is tightened.
        QVERIFY(QFile::setPermissions(AppPaths::supportDirectory(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                          | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
        QVERIFY(AppPaths::ensureSupportDirectory());
        QCOMPARE(::stat(QFile::encodeName(AppPaths::supportDirectory()).constData(), &info), 0);
        QCOMPARE(info.st_mode & 07777, mode_t(0700));
    }
};

QTEST_GUILESS_MAIN(AppPathsTest)
#include "AppPathsTest.moc"
