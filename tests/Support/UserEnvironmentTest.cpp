// What this process sets for itself stays out of the programs it starts: they get the user's own
// environment, whether the variable was unset or held a value of the user's.
#include "Support/UserEnvironment.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace murvane;

namespace {

QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class UserEnvironmentTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qunsetenv("MURVANE_OWN_UNSET");
        qputenv("MURVANE_OWN_USERS", "the user's");
        UserEnvironment::setForThisProcess("MURVANE_OWN_UNSET", "1");
        UserEnvironment::setForThisProcess("MURVANE_OWN_USERS", "0");
        // Set again: the user's value is still the one from before the first.
        UserEnvironment::setForThisProcess("MURVANE_OWN_USERS", "2");
    }

    void childrenGetTheUsersValues()
    {
        QCOMPARE(qgetenv("MURVANE_OWN_UNSET"), QByteArray("1"));
        QCOMPARE(qgetenv("MURVANE_OWN_USERS"), QByteArray("2"));
        const QProcessEnvironment children = UserEnvironment::forChildren();
        QVERIFY(!children.contains(QStringLiteral("MURVANE_OWN_UNSET")));
        QCOMPARE(children.value(QStringLiteral("MURVANE_OWN_USERS")), QStringLiteral("the user's"));
        QCOMPARE(children.value(QStringLiteral("HOME")), qEnvironmentVariable("HOME"));
    }

    // The browser (and the file manager's folder) open through xdg-open, started with the user's
    // environment.
    void openUrlStartsTheDesktopsOpener()
    {
        QTemporaryDir tools;
        const QString seen = tools.filePath(QStringLiteral("seen"));
        QFile opener(tools.filePath(QStringLiteral("xdg-open")));
        QVERIFY(opener.open(QIODevice::WriteOnly));
        opener.write(QStringLiteral("#!/bin/sh\n{ printf 'url=%s\\n' \"$1\"; env; } > '%1.part' && mv '%1.part' '%1'\n")
                         .arg(seen)
                         .toUtf8());
        opener.close();
        QVERIFY(opener.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", tools.path().toLocal8Bit() + ':' + path);
        const auto restore = qScopeGuard([&] { qputenv("PATH", path); });

        QVERIFY(UserEnvironment::openUrl(QUrl(QStringLiteral("https://example.org/sign-in?state=a%20b"))));
        QTRY_VERIFY(!readAll(seen).isEmpty());
        const QStringList lines = readAll(seen).split(QLatin1Char('\n'));
        QVERIFY(lines.contains(QStringLiteral("url=https://example.org/sign-in?state=a%20b")));
        QVERIFY(lines.contains(QStringLiteral("MURVANE_OWN_USERS=the user's")));
        QVERIFY(lines.filter(QStringLiteral("MURVANE_OWN_UNSET")).isEmpty());
    }

    void openUrlWithoutAnOpenerFails()
    {
        const QByteArray path = qgetenv("PATH");
        QTemporaryDir empty;
        qputenv("PATH", empty.path().toLocal8Bit());
        const auto restore = qScopeGuard([&] { qputenv("PATH", path); });
        QVERIFY(!UserEnvironment::openUrl(QUrl(QStringLiteral("https://example.org/"))));
    }
};

QTEST_GUILESS_MAIN(UserEnvironmentTest)
#include "UserEnvironmentTest.moc"
