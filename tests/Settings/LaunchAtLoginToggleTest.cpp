#include "Platform/Linux/XdgAutostartLoginItem.h"
#include "Settings/LaunchAtLoginToggle.h"
#include "Support/AppPaths.h"
#include "testlib/FakeLoginItem.h"
#include "testlib/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <optional>

using namespace murvane;
using namespace murvane::test;

namespace {

// Reads an Exec value back the way a desktop launcher does: string escapes, then %% (any other
// field code is unexpected here), then the quoting rule. Returns nothing for malformed input.
std::optional<QStringList> parseExec(const QString &value)
{
    QString unescaped;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != QLatin1Char('\\')) {
            unescaped += value[i];
            continue;
        }
        if (++i == value.size())
            return std::nullopt;
        switch (value[i].unicode()) {
        case 's': unescaped += QLatin1Char(' '); break;
        case 'n': unescaped += QLatin1Char('\n'); break;
        case 't': unescaped += QLatin1Char('\t'); break;
        case 'r': unescaped += QLatin1Char('\r'); break;
        case '\\': unescaped += QLatin1Char('\\'); break;
        default: return std::nullopt;
        }
    }

    QString expanded;
    for (qsizetype i = 0; i < unescaped.size(); ++i) {
        if (unescaped[i] == QLatin1Char('%')) {
            if (i + 1 == unescaped.size() || unescaped[i + 1] != QLatin1Char('%'))
                return std::nullopt;
            ++i;
        }
        expanded += unescaped[i];
    }

    QStringList args;
    std::optional<QString> current;
    bool quoted = false;
    for (qsizetype i = 0; i < expanded.size(); ++i) {
        const QChar c = expanded[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                quoted = false;
            } else if (c == QLatin1Char('\\')) {
                if (++i == expanded.size() || !QStringLiteral("\"`$\\").contains(expanded[i]))
                    return std::nullopt;
                *current += expanded[i];
            } else {
                *current += c;
            }
        } else if (c == QLatin1Char(' ')) {
            if (current)
                args.append(*std::exchange(current, std::nullopt));
        } else if (c == QLatin1Char('"')) {
            quoted = true;
            current = current.value_or(QString());
        } else if (QStringLiteral("\\`$").contains(c)) {
            return std::nullopt; // reserved characters must be quoted
        } else {
            current = current.value_or(QString()) + c;
        }
    }
    if (quoted)
        return std::nullopt;
    if (current)
        args.append(*current);
    return args;
}

const QStringList malformed{QStringLiteral("<malformed Exec value>")};

QString desktopEntryLine(const QByteArray &contents, const QString &key)
{
    for (const QByteArray &line : contents.split('\n')) {
        const QString text = QString::fromUtf8(line);
        if (text.startsWith(key + QLatin1Char('=')))
            return text.mid(key.size() + 1);
    }
    return {};
}

bool writeFile(const QString &path, const QByteArray &contents)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

} // namespace

class LaunchAtLoginToggleTest : public QObject {
    Q_OBJECT

private slots:
    void set_callsOnlyWhenTheItemMustChange_data();
    void set_callsOnlyWhenTheItemMustChange();
    void set_returnsErrorsUnchanged();
    void execQuote_data();
    void execQuote();
    void autostartEntry_registersAndUnregisters();
    void autostartEntry_statusHonoursDesktopSwitches_data();
    void autostartEntry_statusHonoursDesktopSwitches();
    void autostartEntry_turningOnKeepsASwitchedOffEntrysLines_data();
    void autostartEntry_turningOnKeepsASwitchedOffEntrysLines();
    void autostartEntry_reportsAFolderThatCannotBeMade();
};

void LaunchAtLoginToggleTest::set_callsOnlyWhenTheItemMustChange_data()
{
    QTest::addColumn<LoginItemStatus>("status");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QStringList>("expectedCalls");

    const QStringList none;
    const QStringList reg{QStringLiteral("register")};
    const QStringList unreg{QStringLiteral("unregister")};
    QTest::newRow("on, not registered") << LoginItemStatus::notRegistered << true << reg;
    QTest::newRow("on, already enabled") << LoginItemStatus::enabled << true << none;
    QTest::newRow("on, awaiting approval") << LoginItemStatus::requiresApproval << true << reg;
    QTest::newRow("on, not found") << LoginItemStatus::notFound << true << reg;
    QTest::newRow("off, not registered") << LoginItemStatus::notRegistered << false << none;
    QTest::newRow("off, enabled") << LoginItemStatus::enabled << false << unreg;
    QTest::newRow("off, awaiting approval") << LoginItemStatus::requiresApproval << false << none;
    QTest::newRow("off, not found") << LoginItemStatus::notFound << false << none;
}

void LaunchAtLoginToggleTest::set_callsOnlyWhenTheItemMustChange()
{
    QFETCH(LoginItemStatus, status);
    QFETCH(bool, enabled);
    QFETCH(QStringList, expectedCalls);

    auto item = std::make_shared<FakeLoginItem>(status);
    LaunchAtLoginToggle toggle(item);
    QVERIFY(toggle.set(enabled).hasValue());
    QCOMPARE(item->calls, expectedCalls);
}

void LaunchAtLoginToggleTest::set_returnsErrorsUnchanged()
{
    for (const bool enabled : {true, false}) {
        auto item = std::make_shared<FakeLoginItem>(enabled ? LoginItemStatus::notRegistered : LoginItemStatus::enabled);
        item->failure = QStringLiteral("Operation not permitted");
        const Status<QString> result = LaunchAtLoginToggle(item).set(enabled);
        QVERIFY(!result.hasValue());
        QCOMPARE(result.error(), QStringLiteral("Operation not permitted"));
    }
}

void LaunchAtLoginToggleTest::execQuote_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << QStringLiteral("/usr/bin/murvane") << QStringLiteral("\"/usr/bin/murvane\"");
    QTest::newRow("spaces") << QStringLiteral("/opt/My Apps/murvane") << QStringLiteral("\"/opt/My Apps/murvane\"");
    QTest::newRow("double quote") << QStringLiteral("/opt/a\"b/murvane") << QStringLiteral("\"/opt/a\\\\\"b/murvane\"");
    QTest::newRow("dollar") << QStringLiteral("/opt/$HOME/murvane") << QStringLiteral("\"/opt/\\\\$HOME/murvane\"");
    QTest::newRow("backtick") << QStringLiteral("/opt/`id`/murvane") << QStringLiteral("\"/opt/\\\\`id\\\\`/murvane\"");
    QTest::newRow("backslash") << QStringLiteral("/opt/a\\b/murvane") << QStringLiteral("\"/opt/a\\\\\\\\b/murvane\"");
    QTest::newRow("backslash then n") << QStringLiteral("/opt/a\\n/murvane") << QStringLiteral("\"/opt/a\\\\\\\\n/murvane\"");
    QTest::newRow("percent") << QStringLiteral("/opt/100%f/murvane") << QStringLiteral("\"/opt/100%%f/murvane\"");
    QTest::newRow("newline and tab") << QStringLiteral("/opt/a\nb\tc/murvane") << QStringLiteral("\"/opt/a\\nb\\tc/murvane\"");
    QTest::newRow("non-ASCII") << QStringLiteral("/home/zoë/アプリ/murvane") << QStringLiteral("\"/home/zoë/アプリ/murvane\"");
}

void LaunchAtLoginToggleTest::execQuote()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(desktopExecQuote(path), expected);
    // And a launcher reads the original path back.
    QCOMPARE(parseExec(expected).value_or(malformed), QStringList{path});
}

void LaunchAtLoginToggleTest::autostartEntry_registersAndUnregisters()
{
    test::TempHome home;
    const QString entryPath = AppPaths::autostartFilePath();
    QVERIFY(entryPath.startsWith(home.configHome()));
    const QString executable = QStringLiteral("/opt/Zoë's \"Apps\"/$x `y` \\z 100%/murvane");
    XdgAutostartLoginItem item(entryPath, executable);

    QCOMPARE(rawValue(item.status()), rawValue(LoginItemStatus::notRegistered));
    QVERIFY(item.registerItem().hasValue());
    QCOMPARE(rawValue(item.status()), rawValue(LoginItemStatus::enabled));

    QFile file(entryPath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray contents = file.readAll();
    file.close();
    QVERIFY(contents.startsWith("[Desktop Entry]\n"));
    QCOMPARE(desktopEntryLine(contents, QStringLiteral("Type")), QStringLiteral("Application"));
    QCOMPARE(desktopEntryLine(contents, QStringLiteral("Name")), QStringLiteral("Murvane"));
    QCOMPARE(desktopEntryLine(contents, QStringLiteral("Terminal")), QStringLiteral("false"));
    QCOMPARE(desktopEntryLine(contents, QStringLiteral("X-GNOME-Autostart-enabled")), QStringLiteral("true"));
    const QStringList expectedArgs{executable, QStringLiteral("--autostart")};
    QCOMPARE(parseExec(desktopEntryLine(contents, QStringLiteral("Exec"))).value_or(malformed), expectedArgs);

    QVERIFY(item.unregisterItem().hasValue());
    QVERIFY(!QFile::exists(entryPath));
    QCOMPARE(rawValue(item.status()), rawValue(LoginItemStatus::notRegistered));
    // Nothing left to remove is not an error.
    QVERIFY(item.unregisterItem().hasValue());
}

void LaunchAtLoginToggleTest::autostartEntry_statusHonoursDesktopSwitches_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<LoginItemStatus>("expected");

    const QByteArray head = "[Desktop Entry]\nType=Application\nName=Murvane\nExec=murvane --autostart\n";
    QTest::newRow("plain entry") << head << LoginItemStatus::enabled;
    QTest::newRow("Hidden=true") << head + "Hidden=true\n" << LoginItemStatus::notRegistered;
    QTest::newRow("Hidden=false") << head + "Hidden=false\n" << LoginItemStatus::enabled;
    QTest::newRow("spaces around =") << head + "Hidden = true\n" << LoginItemStatus::notRegistered;
    QTest::newRow("GNOME switch off") << head + "X-GNOME-Autostart-enabled=false\n" << LoginItemStatus::notRegistered;
    QTest::newRow("GNOME switch on") << head + "X-GNOME-Autostart-enabled=true\n" << LoginItemStatus::enabled;
    QTest::newRow("Hidden in another group") << head + "[Desktop Action x]\nHidden=true\n" << LoginItemStatus::enabled;
    QTest::newRow("localized key") << head + "Hidden[de]=true\n" << LoginItemStatus::enabled;
    QTest::newRow("empty file") << QByteArray() << LoginItemStatus::enabled;
    QTest::newRow("garbage") << QByteArray::fromHex("fffe00") + " not a desktop file" << LoginItemStatus::enabled;
}

void LaunchAtLoginToggleTest::autostartEntry_statusHonoursDesktopSwitches()
{
    QFETCH(QByteArray, contents);
    QFETCH(LoginItemStatus, expected);

    test::TempHome home;
    XdgAutostartLoginItem item(AppPaths::autostartFilePath(), QStringLiteral("/usr/bin/murvane"));
    QVERIFY(writeFile(AppPaths::autostartFilePath(), contents));
    QCOMPARE(rawValue(item.status()), rawValue(expected));
}

// Switched on again from Murvane, an entry switched off in the desktop keeps every other line.
void LaunchAtLoginToggleTest::autostartEntry_turningOnKeepsASwitchedOffEntrysLines_data()
{
    QTest::addColumn<QByteArray>("off");
    QTest::addColumn<QByteArray>("on");
    const QByteArray head = "# mine\n[Desktop Entry]\nType=Application\nName[de]=Diktat\nExec=old\n";
    const QByteArray tail = "X-GNOME-Autostart-Delay=5\n\n[Desktop Action a]\nHidden=true\n";
    QTest::newRow("Hidden=true") << head + "Hidden=true\nX-GNOME-Autostart-Delay=5\n\n[Desktop Action a]\nHidden=true\n"
                                 << head + "X-GNOME-Autostart-Delay=5\nX-GNOME-Autostart-enabled=true\n\n[Desktop Action a]\nHidden=true\n";
    QTest::newRow("GNOME's switch off") << head + "X-GNOME-Autostart-enabled=false\n" + tail
                                        << head + "X-GNOME-Autostart-enabled=true\n" + tail;
}

void LaunchAtLoginToggleTest::autostartEntry_turningOnKeepsASwitchedOffEntrysLines()
{
    QFETCH(QByteArray, off);
    QFETCH(QByteArray, on);
    test::TempHome home;
    const QString entryPath = AppPaths::autostartFilePath();
    QVERIFY(writeFile(entryPath, off));

    LaunchAtLoginToggle toggle(std::make_shared<XdgAutostartLoginItem>(entryPath, QStringLiteral("/usr/bin/murvane")));
    QVERIFY(toggle.set(true).hasValue());
    QCOMPARE(rawValue(toggle.control()->status()), rawValue(LoginItemStatus::enabled));
    QFile file(entryPath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), on);

    QVERIFY(toggle.set(false).hasValue());
    QVERIFY(!QFile::exists(entryPath));
}

void LaunchAtLoginToggleTest::autostartEntry_reportsAFolderThatCannotBeMade()
{
    test::TempHome home;
    const QString entryPath = AppPaths::autostartFilePath();
    // A file where the autostart folder should be.
    QVERIFY(writeFile(QFileInfo(entryPath).absolutePath(), "not a folder"));

    XdgAutostartLoginItem item(entryPath, QStringLiteral("/usr/bin/murvane"));
    const Status<QString> result = item.registerItem();
    QVERIFY(!result.hasValue());
    QVERIFY(!result.error().isEmpty());
    QCOMPARE(rawValue(item.status()), rawValue(LoginItemStatus::notRegistered));
}

QTEST_GUILESS_MAIN(LaunchAtLoginToggleTest)
#include "LaunchAtLoginToggleTest.moc"
