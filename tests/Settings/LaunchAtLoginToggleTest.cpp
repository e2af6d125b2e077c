/*
 * Tests the launch-at-login toggle and the XDG autostart entry it drives. LaunchAtLoginToggle runs
 * against FakeLoginItem, whose recorded calls show which status and wish lead to register or
 * unregister, and whose failure text must come back unchanged. XdgAutostartLoginItem runs inside a
 * TempHome against the entry at AppPaths::autostartFilePath(). The tests cover how Exec is quoted,
 * how Hidden and X-GNOME-Autostart-enabled set the status, how switching off appends Hidden=true
 * while keeping the user's lines and file mode, and how followExecutable rewrites an entry naming
 * a moved copy of the program. parseExec and desktopEntryLine read the written file back without
 * using the code under test.
 */
#include "Platform/Linux/XdgAutostartLoginItem.h"
#include "Settings/LaunchAtLoginToggle.h"
#include "Support/AppPaths.h"
#include "testlib/FakeLoginItem.h"
#include "testlib/HostileFile.h"
#include "testlib/SmallFiles.h"
#include "testlib/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <optional>
#include <sys/stat.h>

using namespace murvane;
using namespace murvane::test;

namespace {

// Reads an Exec value back the way a desktop launcher does: string escapes, then %% (any other
// field code is unexpected here), then the quoting rule. Returns nothing for malformed input.
std::optional<QStringList> parseExec(const QString &value)
{
    // Stage one undoes string escapes; a trailing lone backslash or any escape other than s, n, t,
    // r or backslash makes the value malformed.
    QString unescaped;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != QLatin1Char('\\')) {
            unescaped += value[i];
            continue;
        }
        // Moves onto the escaped character; reaching the end here means the value ended in a lone
        // backslash.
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

    // Stage two turns %% into %; a % followed by anything else, or at the end, is a field code and
    // is rejected. Example: 100%%f becomes 100%f.
    QString expanded;
    for (qsizetype i = 0; i < unescaped.size(); ++i) {
        if (unescaped[i] == QLatin1Char('%')) {
            if (i + 1 == unescaped.size() || unescaped[i + 1] != QLatin1Char('%'))
                return std::nullopt;
            // Skips the first % so only the second is appended.
            ++i;
        }
        expanded += unescaped[i];
    }

    // Stage three splits on spaces and honours double quotes. current stays empty between
    // arguments, so runs of spaces add nothing while "" still adds an empty argument.
    QStringList args;
    std::optional<QString> current;
    bool quoted = false;
    for (qsizetype i = 0; i < expanded.size(); ++i) {
        const QChar c = expanded[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                quoted = false;
            } else if (c == QLatin1Char('\\')) {
                // Inside quotes a backslash may escape only a double quote, backtick, dollar or
                // backslash. Example: the file text "/opt/a\\"b" becomes "/opt/a\"b" after stage
                // one, then /opt/a"b here.
                if (++i == expanded.size() || !QStringLiteral("\"`$\\").contains(expanded[i]))
                    return std::nullopt;
                *current += expanded[i];
            } else {
                *current += c;
            }
        } else if (c == QLatin1Char(' ')) {
            // A space outside quotes ends the current argument, if one has started.
            if (current)
                args.append(*std::exchange(current, std::nullopt));
        } else if (c == QLatin1Char('"')) {
            quoted = true;
            // value_or keeps text gathered before the quote, so a"b c" reads as the single
            // argument ab c.
            current = current.value_or(QString());
        } else if (QStringLiteral("\\`$").contains(c)) {
            return std::nullopt; // reserved characters must be quoted
        } else {
            current = current.value_or(QString()) + c;
        }
    }
    // An unclosed quote makes the value malformed.
    if (quoted)
        return std::nullopt;
    // The last argument has no space after it, so it is added here.
    if (current)
        args.append(*current);
    return args;
}

// No expected argument list equals this one, so a parse failure shows up as a plain comparison
// mismatch.
const QStringList malformed{QStringLiteral("<malformed Exec value>")};

// Returns the text after the first line that starts exactly with key=, or empty if there is none;
// there is no room for spaces around the = or for a group check.
QString desktopEntryLine(const QByteArray &contents, const QString &key)
{
    for (const QByteArray &line : contents.split('\n')) {
        const QString text = QString::fromUtf8(line);
        if (text.startsWith(key + QLatin1Char('=')))
            return text.mid(key.size() + 1);
    }
    return {};
}

mode_t modeOf(const QString &path)
{
    struct stat info {};
    // Keeps permission and special bits only; a failed stat gives 0, which never equals the 0644
    // the test expects.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? mode_t(info.st_mode & 07777) : mode_t(0);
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
    void autostartEntry_switchKeepsTheUsersLines_data();
    void autostartEntry_switchKeepsTheUsersLines();
    void autostartEntry_onlyAnEntryThatStartsSomethingIsOn_data();
    void autostartEntry_onlyAnEntryThatStartsSomethingIsOn();
    void autostartEntry_reportsAFolderThatCannotBeMade();
};

// On registers unless the item is already enabled; off unregisters only an enabled item, so
// awaiting approval and not found need no call when off.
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

    // set() must succeed, and the fake's call list must match the row exactly.
    auto item = std::make_shared<FakeLoginItem>(status);
    LaunchAtLoginToggle toggle(item);
    QVERIFY(toggle.set(enabled).hasValue());
    QCOMPARE(item->calls, expectedCalls);
}

void LaunchAtLoginToggleTest::set_returnsErrorsUnchanged()
{
    // Each start state is chosen so that set() must call the item (not registered with on, enabled
    // with off); the item's failure text must come back unchanged.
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

    // The whole path is double-quoted. Double quote, dollar, backtick and backslash get a quoting
    // backslash, which string escaping doubles again. Example: a\b becomes a\\b, then a\\\\b in
    // the file.
    QTest::newRow("plain") << QStringLiteral("/usr/bin/murvane") << QStringLiteral("\"/usr/bin/murvane\"");
    QTest::newRow("spaces") << QStringLiteral("/opt/My Apps/murvane") << QStringLiteral("\"/opt/My Apps/murvane\"");
    QTest::newRow("double quote") << QStringLiteral("/opt/a\"b/murvane") << QStringLiteral("\"/opt/a\\\\\"b/murvane\"");
    QTest::newRow("dollar") << QStringLiteral("/opt/$HOME/murvane") << QStringLiteral("\"/opt/\\\\$HOME/murvane\"");
    QTest::newRow("backtick") << QStringLiteral("/opt/`id`/murvane") << QStringLiteral("\"/opt/\\\\`id\\\\`/murvane\"");
    QTest::newRow("backslash") << QStringLiteral("/opt/a\\b/murvane") << QStringLiteral("\"/opt/a\\\\\\\\b/murvane\"");
    // The backslash is quadrupled, so a launcher cannot read the \n as a newline.
    QTest::newRow("backslash then n") << QStringLiteral("/opt/a\\n/murvane") << QStringLiteral("\"/opt/a\\\\\\\\n/murvane\"");
    // Percent signs are doubled so a launcher does not read %f as a field code.
    QTest::newRow("percent") << QStringLiteral("/opt/100%f/murvane") << QStringLiteral("\"/opt/100%%f/murvane\"");
    // A real newline and tab are written as the \n and \t string escapes; non-ASCII text passes
    // through as it is.
    QTest::newRow("newline and tab") << QStringLiteral("/opt/a\nb\tc/murvane") << QStringLiteral("\"/opt/a\\nb\\tc/murvane\"");
    QTest::newRow("non-ASCII") << QStringLiteral("/home/zoë/アプリ/murvane") << QStringLiteral("\"/home/zoë/アプリ/murvane\"");
}

void LaunchAtLoginToggleTest::execQuote()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    // Besides matching the exact text, the quoted value must parse back to the one original path.
    QCOMPARE(desktopExecQuote(path), expected);
    // And a launcher reads the original path back.
    QCOMPARE(parseExec(expected).value_or(malformed), QStringList{path});
}

void LaunchAtLoginToggleTest::autostartEntry_registersAndUnregisters()
{
    test::TempHome home;
    const QString entryPath = AppPaths::autostartFilePath();
    // TempHome moves the config home, so the autostart path must fall inside it.
    QVERIFY(entryPath.startsWith(home.configHome()));
    // The path holds an apostrophe, double quotes, a dollar, backticks, a backslash, a percent
    // sign, spaces and non-ASCII text, and all of them must come through Exec.
    const QString executable = home.path() + QStringLiteral("/Zoë's \"Apps\"/$x `y` \\z 100%/murvane");
    QVERIFY(makeProgram(executable));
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
    // Exec must parse to the executable followed by --autostart.
    QCOMPARE(parseExec(desktopEntryLine(contents, QStringLiteral("Exec"))).value_or(malformed), expectedArgs);

    // Switched off, not removed.
    QVERIFY(item.unregisterItem().hasValue());
    // Unregistering appends exactly Hidden=true and a newline to the file as registered, and the
    // status goes back to not registered.
    QCOMPARE(readSmallFile(entryPath), contents + "Hidden=true\n");
    QCOMPARE(rawValue(item.status()), rawValue(LoginItemStatus::notRegistered));
    // Nothing there is not an error either.
    QVERIFY(QFile::remove(entryPath));
    QVERIFY(item.unregisterItem().hasValue());
    QVERIFY(!QFile::exists(entryPath));
}

void LaunchAtLoginToggleTest::autostartEntry_statusHonoursDesktopSwitches_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<LoginItemStatus>("expected");

    // Exec names sh, which is found on PATH, so the plain entry counts as enabled.
    const QByteArray head = "[Desktop Entry]\nType=Application\nName=Murvane\nExec=sh --autostart\n";
    QTest::newRow("plain entry") << head << LoginItemStatus::enabled;
    QTest::newRow("Hidden=true") << head + "Hidden=true\n" << LoginItemStatus::notRegistered;
    QTest::newRow("Hidden=false") << head + "Hidden=false\n" << LoginItemStatus::enabled;
    // Spaces around = still set the key.
    QTest::newRow("spaces around =") << head + "Hidden = true\n" << LoginItemStatus::notRegistered;
    QTest::newRow("GNOME switch off") << head + "X-GNOME-Autostart-enabled=false\n" << LoginItemStatus::notRegistered;
    QTest::newRow("GNOME switch on") << head + "X-GNOME-Autostart-enabled=true\n" << LoginItemStatus::enabled;
    // Booleans as the desktop reads them: 1 and 0 too, nothing else.
    QTest::newRow("Hidden=1") << head + "Hidden=1\n" << LoginItemStatus::notRegistered;
    // Only true, false, 1 and 0 count as booleans, so Hidden=True sets nothing and the entry stays
    // enabled.
    QTest::newRow("GNOME switch 0") << head + "X-GNOME-Autostart-enabled=0\n" << LoginItemStatus::notRegistered;
    QTest::newRow("Hidden=True") << head + "Hidden=True\n" << LoginItemStatus::enabled;
    // A key set twice (the group given twice too) is read at its last setting.
    QTest::newRow("Hidden false, then true") << head + "Hidden=false\nHidden=true\n" << LoginItemStatus::notRegistered;
    // The last Hidden in [Desktop Entry] decides, even when it comes after another group and a
    // repeated group header.
    QTest::newRow("Hidden true, then false in the group again")
        << head + "Hidden=true\n[Desktop Action a]\nName=A\n[Desktop Entry]\nHidden=false\n" << LoginItemStatus::enabled;
    // Keys in other groups, or localized variants like Hidden[de], do not switch the entry off.
    QTest::newRow("Hidden in another group") << head + "[Desktop Action x]\nHidden=true\n" << LoginItemStatus::enabled;
    QTest::newRow("localized key") << head + "Hidden[de]=true\n" << LoginItemStatus::enabled;
    // What the desktop reads past ASCII blanks only: a line led by a no-break space sets no key.
    QTest::newRow("Hidden led by a no-break space") << head + "\u00a0Hidden=true\n" << LoginItemStatus::enabled;
    // Nothing the session could start.
    QTest::newRow("empty file") << QByteArray() << LoginItemStatus::notFound;
    // An empty or non-desktop file gives not found rather than not registered.
    QTest::newRow("garbage") << QByteArray::fromHex("fffe00") + " not a desktop file" << LoginItemStatus::notFound;
}

void LaunchAtLoginToggleTest::autostartEntry_statusHonoursDesktopSwitches()
{
    QFETCH(QByteArray, contents);
    QFETCH(LoginItemStatus, expected);

    test::TempHome home;
    // The item is built before the file is written, so status() reads the file when it is called.
    XdgAutostartLoginItem item(AppPaths::autostartFilePath(), QStringLiteral("/usr/bin/murvane"));
    QVERIFY(writeSmallFile(AppPaths::autostartFilePath(), contents));
    QCOMPARE(rawValue(item.status()), rawValue(expected));
}

// The switch in Settings, off, on, off and on again, over an entry with the user's own lines: off
// switches it off as the desktops do (Hidden=true), on switches it back; every other line stays as
// the user wrote it, and so does the file's mode.
void LaunchAtLoginToggleTest::autostartEntry_switchKeepsTheUsersLines_data()
{
    // Each entry has a comment line, localized keys, an env prefix, a delay key, a blank line and
    // a second group.
    QTest::addColumn<QByteArray>("entry");   // $P: the program
    QTest::addColumn<QByteArrayList>("steps"); // the entry after off, on, off, on
    const QByteArray head = "# started by the session\n[Desktop Entry]\nType=Application\nName=Murvane\n"
                            "Name[de]=Murvane (Diktat)\nComment[fr]=Dictée\nExec=env LANG=de_DE.UTF-8 \"$P\" --autostart\n";
    const QByteArray tail = "X-GNOME-Autostart-Delay=5\n\n[Desktop Action quiet]\nName=Quiet\nExec=\"$P\" --quiet\n";
    const QByteArray on = head + tail;
    // Off puts Hidden=true at the end of the [Desktop Entry] group, after the delay line and
    // before the blank line and action group; on removes it.
    const QByteArray off = head + "X-GNOME-Autostart-Delay=5\nHidden=true\n\n[Desktop Action quiet]\nName=Quiet\n"
                                  "Exec=\"$P\" --quiet\n";
    QTest::newRow("on") << on << QByteArrayList{off, on, off, on};
    const QByteArray gnomeOff = head + "X-GNOME-Autostart-enabled=false\n" + tail;
    const QByteArray gnomeOn = head + "X-GNOME-Autostart-enabled=true\n" + tail;
    const QByteArray gnomeOnHidden = head + "X-GNOME-Autostart-enabled=true\nX-GNOME-Autostart-Delay=5\nHidden=true\n"
                                            "\n[Desktop Action quiet]\nName=Quiet\nExec=\"$P\" --quiet\n";
    // An entry already switched off in GNOME is left untouched by the first off. On rewrites the
    // switch to true in place; the next off keeps it true and adds Hidden=true.
    QTest::newRow("switched off in GNOME") << gnomeOff << QByteArrayList{gnomeOff, gnomeOn, gnomeOnHidden, gnomeOn};
    const QByteArray gnomeZero = head + "X-GNOME-Autostart-enabled=0\n" + tail;
    QTest::newRow("switched off in GNOME with 0") << gnomeZero << QByteArrayList{gnomeZero, gnomeOn, gnomeOnHidden, gnomeOn};
}

void LaunchAtLoginToggleTest::autostartEntry_switchKeepsTheUsersLines()
{
    QFETCH(QByteArray, entry);
    QFETCH(QByteArrayList, steps);
    test::TempHome home;
    const QString program = home.path() + QStringLiteral("/bin/murvane");
    QVERIFY(makeProgram(program));
    const QString entryPath = AppPaths::autostartFilePath();
    // The $P placeholder is filled with the program's encoded path, both here and in each expected
    // step.
    QVERIFY(writeSmallFile(entryPath, QByteArray(entry).replace("$P", QFile::encodeName(program))));
    // The mode is set to 0644 so each step can check that the rewrite keeps it.
    QVERIFY(QFile::setPermissions(entryPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                                 | QFileDevice::ReadOther));

    LaunchAtLoginToggle toggle(std::make_shared<XdgAutostartLoginItem>(entryPath, program));
    for (qsizetype step = 0; step < steps.size(); ++step) {
        // Even steps switch off and odd steps switch on, matching the off, on, off, on order of
        // steps.
        const bool on = step % 2 == 1;
        QVERIFY(toggle.set(on).hasValue());
        QCOMPARE(readSmallFile(entryPath), QByteArray(steps[step]).replace("$P", QFile::encodeName(program)));
        // The status read after each step must agree with the switch just set.
        QCOMPARE(rawValue(toggle.control()->status()),
                 rawValue(on ? LoginItemStatus::enabled : LoginItemStatus::notRegistered));
        QCOMPARE(modeOf(entryPath), mode_t(0644));
    }
}

// What the Settings switch shows: on only for an entry the session would start something with.
// The program is followed wherever the entry names it (past `env`, with the user's arguments, in
// TryExec): one named as this executable that is gone starts this one after the follow; anything
// else that starts nothing is off, and stays as it is.
void LaunchAtLoginToggleTest::autostartEntry_onlyAnEntryThatStartsSomethingIsOn_data()
{
    QTest::addColumn<QByteArray>("entry"); // $OLD: a moved copy of this program, $NEW: this one
    QTest::addColumn<int>("planted");      // an UnreadableFile in the entry's place, or -1
    QTest::addColumn<LoginItemStatus>("before");
    QTest::addColumn<QByteArray>("followed"); // the entry after the follow; empty: as it was
    QTest::addColumn<LoginItemStatus>("after");
    // Rows written as a file use -1 for planted; only the planted rows below use an UnreadableFile
    // kind.
    const QByteArray head = "[Desktop Entry]\nType=Application\nName=Murvane\n";
    const auto row = [&](const char *name, const QByteArray &entry, LoginItemStatus before, const QByteArray &followed,
                         LoginItemStatus after) {
        QTest::newRow(name) << head + entry << -1 << before << followed << after;
    };
    row("this program", "Exec=\"$NEW\" --autostart\n", LoginItemStatus::enabled, {}, LoginItemStatus::enabled);
    row("a program on PATH", "Exec=sh -c \"exec true\"\n", LoginItemStatus::enabled, {}, LoginItemStatus::enabled);
    // A field code does not stop the entry from starting something, so it stays enabled and is not
    // rewritten.
    row("a field code", "Exec=$NEW %U\n", LoginItemStatus::enabled, {}, LoginItemStatus::enabled);
    // $OLD names a path that is never created, so the entry starts nothing until the follow points
    // Exec at the quoted new path, keeping the user's arguments and other lines.
    row("moved, with the user's arguments", "Exec=$OLD --autostart --verbose\nX-GNOME-Autostart-Delay=5\n",
        LoginItemStatus::notFound, head + "Exec=\"$NEW\" --autostart --verbose\nX-GNOME-Autostart-Delay=5\n",
        LoginItemStatus::enabled);
    // The program is found past env's assignment and its -u LANG option; only that word is
    // replaced.
    row("moved, behind env", "Exec=env QT_SCALE_FACTOR=2 -u LANG $OLD --autostart\n", LoginItemStatus::notFound,
        head + "Exec=env QT_SCALE_FACTOR=2 -u LANG \"$NEW\" --autostart\n", LoginItemStatus::enabled);
    // TryExec naming a missing program makes the entry not found; the follow rewrites it unquoted,
    // as written.
    row("moved, in TryExec", "TryExec=$OLD\nExec=\"$NEW\" --autostart\n", LoginItemStatus::notFound,
        head + "TryExec=$NEW\nExec=\"$NEW\" --autostart\n", LoginItemStatus::enabled);
    // A gone program that is not this one is left as it is and stays not found.
    row("another program that is gone", "Exec=/opt/gone/start-dictation\n", LoginItemStatus::notFound, {},
        LoginItemStatus::notFound);
    row("no Exec", "Comment=nothing to start\n", LoginItemStatus::notFound, {}, LoginItemStatus::notFound);
    // The desktop reads keys past ASCII blanks only: the line is no Exec, and the follow adds none.
    row("Exec led by a no-break space", "\u00a0Exec=$OLD --autostart\n", LoginItemStatus::notFound, {},
        LoginItemStatus::notFound);
    // Entries that cannot be read as a file count as not found, and the follow must leave them in
    // place.
    for (const auto &[name, kind] : {std::pair{"a folder in its place", UnreadableFile::folder},
                                     std::pair{"a FIFO in its place", UnreadableFile::fifo},
                                     std::pair{"a link to /dev/zero in its place", UnreadableFile::linkToDevZero}})
        QTest::newRow(name) << QByteArray() << int(kind) << LoginItemStatus::notFound << QByteArray()
                            << LoginItemStatus::notFound;
    // Too large for us to read, but a file the desktop may read: not said to be off.
    QTest::newRow("a 50 MB file in its place") << QByteArray() << int(UnreadableFile::tooLarge)
                                               << LoginItemStatus::enabled << QByteArray() << LoginItemStatus::enabled;
}

void LaunchAtLoginToggleTest::autostartEntry_onlyAnEntryThatStartsSomethingIsOn()
{
    QFETCH(QByteArray, entry);
    QFETCH(int, planted);
    QFETCH(LoginItemStatus, before);
    QFETCH(QByteArray, followed);
    QFETCH(LoginItemStatus, after);
    test::TempHome home;
    // Only this path is made; the $OLD path under old/ never exists, which is what makes it a
    // moved copy.
    const QString running = home.path() + QStringLiteral("/build/murvane");
    QVERIFY(makeProgram(running));
    const QString entryPath = AppPaths::autostartFilePath();
    // Swaps both placeholders so entries and expected results use the same real paths.
    const auto filled = [&](QByteArray text) {
        return text.replace("$OLD", QFile::encodeName(home.path() + QStringLiteral("/old/murvane")))
            .replace("$NEW", QFile::encodeName(running));
    };
    // A planted row puts an unreadable object where the entry goes; the other rows write the entry
    // text.
    if (planted >= 0)
        QVERIFY(test::plant(UnreadableFile(planted), entryPath));
    else
        QVERIFY(writeSmallFile(entryPath, filled(entry)));

    XdgAutostartLoginItem item(entryPath, running);
    QCOMPARE(rawValue(item.status()), rawValue(before));
    // The follow must succeed even when it leaves the entry as it was.
    QVERIFY(item.followExecutable().hasValue());
    QCOMPARE(rawValue(item.status()), rawValue(after));
    // Planted objects must be untouched; written entries must match followed, or the original text
    // when followed is empty.
    if (planted >= 0)
        QVERIFY(test::isIntact(UnreadableFile(planted), entryPath));
    else
        QCOMPARE(readSmallFile(entryPath), filled(followed.isEmpty() ? entry : followed));
}

void LaunchAtLoginToggleTest::autostartEntry_reportsAFolderThatCannotBeMade()
{
    // A regular file sits where the autostart folder should be, so the folder cannot be made.
    test::TempHome home;
    const QString entryPath = AppPaths::autostartFilePath();
    // A file where the autostart folder should be.
    QVERIFY(writeSmallFile(QFileInfo(entryPath).absolutePath(), "not a folder"));

    // registerItem must fail with a non-empty message and leave the status as not registered.
    XdgAutostartLoginItem item(entryPath, QStringLiteral("/usr/bin/murvane"));
    const Status<QString> result = item.registerItem();
    QVERIFY(!result.hasValue());
    QVERIFY(!result.error().isEmpty());
    QCOMPARE(rawValue(item.status()), rawValue(LoginItemStatus::notRegistered));
}

QTEST_GUILESS_MAIN(LaunchAtLoginToggleTest)
#include "LaunchAtLoginToggleTest.moc"
