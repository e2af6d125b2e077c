// The login entry read as the desktop reads it: each entry below is given to GLib's own key-file
// reader, shell parser and desktop-entry loader (what GNOME's session starts the autostart entries
// with), and the Settings switch says "on" exactly where GLib would start the program, with the
// same arguments. Switching it on makes GLib start it; following a moved program keeps the
// user's arguments as GLib reads them.

// GLib's headers name a member `signals`, which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gdesktopappinfo.h>
#pragma pop_macro("signals")

#include "Platform/Linux/DesktopEntryText.h"
#include "Platform/Linux/XdgAutostartLoginItem.h"
#include "Support/AppPaths.h"
#include "testlib/SmallFiles.h"
#include "testlib/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace murvane;
using namespace murvane::test;
using namespace Qt::StringLiterals;

namespace {

// What GLib makes of an entry.
struct GlibReading {
    bool starts = false;   // the session would start it here
    QStringList arguments; // its Exec as GLib's shell parser splits it; empty when it cannot
};

GlibReading readByGlib(const QByteArray &contents)
{
    GlibReading reading;
    GKeyFile *file = g_key_file_new();
    if (!g_key_file_load_from_data(file, contents.constData(), gsize(contents.size()), G_KEY_FILE_NONE, nullptr)) {
        g_key_file_unref(file);
        return reading;
    }
    if (gchar *exec = g_key_file_get_string(file, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_EXEC, nullptr)) {
        gint count = 0;
        gchar **argv = nullptr;
        if (g_shell_parse_argv(exec, &count, &argv, nullptr)) {
            for (gint i = 0; i < count; ++i)
                reading.arguments.append(QString::fromUtf8(argv[i]));
            g_strfreev(argv);
        }
        g_free(exec);
    }
    // As GNOME's session judges an autostart entry: an application GLib loads (type, TryExec and
    // program found), not hidden, shown in this desktop, not switched off by GNOME's own key, with a
    // command to run.
    if (GDesktopAppInfo *info = g_desktop_app_info_new_from_keyfile(file)) {
        const char *enabledKey = "X-GNOME-Autostart-enabled";
        const gchar *command = g_app_info_get_commandline(G_APP_INFO(info));
        reading.starts = !g_desktop_app_info_get_is_hidden(info) && g_desktop_app_info_get_show_in(info, nullptr)
            && !(g_desktop_app_info_has_key(info, enabledKey) && !g_desktop_app_info_get_boolean(info, enabledKey))
            && command && *command;
        g_object_unref(info);
    }
    g_key_file_unref(file);
    return reading;
}

// The program, in a folder with a space in its name ($P), and a moved copy that is gone ($OLD).
struct Programs {
    TempHome home;
    QString program = home.path() + u"/my apps/murvane"_s;
    QString moved = home.path() + u"/old/murvane"_s;

    QByteArray filled(QByteArray entry) const
    {
        return entry.replace("$P", QFile::encodeName(program)).replace("$OLD", QFile::encodeName(moved));
    }
};

} // namespace

class DesktopEntryReaderTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QCOMPARE(qgetenv("XDG_CURRENT_DESKTOP"), QByteArray("GNOME"));
    }

    // $P is a program whose folder holds a space; the session is GNOME's.
    void onExactlyWhereGlibStartsIt_data()
    {
        QTest::addColumn<QByteArray>("entry");
        const QByteArray head = "[Desktop Entry]\nType=Application\nName=Murvane\n";
        const auto row = [&head](const char *name, const QByteArray &tail) { QTest::newRow(name) << head + tail; };
        // Quoting and escapes in Exec, as the shell parser takes them.
        row("double quotes", "Exec=\"$P\" --autostart\n");
        row("single quotes", "Exec='$P' --autostart\n");
        row("a tab between arguments", "Exec='$P'\t--autostart\n");
        row("an escaped tab between arguments", "Exec='$P'\\t--autostart\n");
        row("spaces escaped by backslashes", "Exec=$P --autostart\n"); // replaced below
        row("the user's arguments", "Exec=\"$P\" 'a b'\tc \"d\\\\\"e\" f\\\\ g 'h\\\\i' %U\n");
        row("a comment after the arguments", "Exec=\"$P\" --autostart #--verbose\n");
        row("a hash inside a word", "Exec=\"$P\" a#b\n");
        row("an escape the key file does not know", "Exec=\"$P\" \\a\n");
        row("a backslash ending the key file's value", "Exec=\"$P\" x\\\n");
        row("an open quote", "Exec=\"$P\" \"--autostart\n");
        row("a backslash ending the command", "Exec=\"$P\" x\\\\\n");
        row("empty Exec", "Exec=\n");
        row("blank Exec", "Exec=  \t\n");
        row("a program that is gone", "Exec=\"$OLD\" --autostart\n");
        row("a shell command", "Exec=sh -c \"exit 0\"\n");
        row("Exec not UTF-8", "Exec=\"$P\" \xff\n");
        row("Exec ending in an incomplete UTF-8 sequence", "Exec=\"$P\" --autostart\xe2\x82\n");
        row("TryExec that is gone", "TryExec=$OLD\nExec=\"$P\"\n");
        // Type, and the desktops it is shown in.
        QTest::newRow("no Type") << QByteArray("[Desktop Entry]\nName=Murvane\nExec=\"$P\"\n");
        QTest::newRow("Type=Link") << QByteArray("[Desktop Entry]\nType=Link\nExec=\"$P\"\n");
        QTest::newRow("Type ending in an incomplete UTF-8 sequence")
            << QByteArray("[Desktop Entry]\nType=Application\xc3\nExec=\"$P\"\n");
        QTest::newRow("Type with a trailing blank") << QByteArray("[Desktop Entry]\nType=Application \nExec=\"$P\"\n");
        QTest::newRow("Type set again as Link in the group again")
            << head + "Exec=\"$P\"\n[Desktop Action a]\nName=A\n[Desktop Entry]\nType=Link\n";
        row("OnlyShowIn another desktop", "Exec=\"$P\"\nOnlyShowIn=KDE;\n");
        row("OnlyShowIn this one too", "Exec=\"$P\"\nOnlyShowIn=KDE;GNOME;\n");
        row("OnlyShowIn nothing", "Exec=\"$P\"\nOnlyShowIn=\n");
        row("OnlyShowIn with an escaped separator", "Exec=\"$P\"\nOnlyShowIn=GNOME\\;KDE;\n");
        row("NotShowIn this desktop", "Exec=\"$P\"\nNotShowIn=XFCE;GNOME\n");
        row("NotShowIn another", "Exec=\"$P\"\nNotShowIn=XFCE;\n");
        // Switches.
        row("Hidden", "Exec=\"$P\"\nHidden=true\n");
        row("Hidden with a trailing blank", "Exec=\"$P\"\nHidden=true \n");
        row("Hidden not a boolean", "Exec=\"$P\"\nHidden=yes\n");
        row("GNOME's switch not a boolean", "Exec=\"$P\"\nX-GNOME-Autostart-enabled=yes\n");
        // The file as a whole.
        row("a line that is no pair", "Exec=\"$P\"\nnot a pair\n");
        row("a key name with a bracket", "Exec=\"$P\"\nHidden]=true\n");
        row("a line that is only a value", "Exec=\"$P\"\n=x\n");
        row("a group line with more after it", "Exec=\"$P\"\n[Desktop Action a] x\n");
        row("an encoding other than UTF-8", "Encoding=ISO-8859-1\nExec=\"$P\"\n");
        row("a translated key", "Exec=\"$P\"\nName[de_DE@euro]=Murvane\n");
        row("a name that is not UTF-8", "Exec=\"$P\"\nComment=\xfe\xff\n");
        QTest::newRow("a pair before the group") << "Name=Murvane\n" + head + "Exec=\"$P\"\n";
        QTest::newRow("another group first") << "# mine\n[Other]\nX=1\n" + head + "Exec=\"$P\"\n";
        QTest::newRow("CRLF line ends") << QByteArray("[Desktop Entry]\r\nType=Application\r\nExec=\"$P\"\r\n");
        QTest::newRow("blanks around keys and groups")
            << QByteArray("  [Desktop Entry] \t\n\t Type =  Application\n Exec\t= \"$P\" --autostart\n");
    }

    void onExactlyWhereGlibStartsIt()
    {
        QFETCH(QByteArray, entry);
        Programs programs;
        QVERIFY(makeProgram(programs.program));
        if (QByteArray(QTest::currentDataTag()) == "spaces escaped by backslashes")
            entry.replace("$P", QFile::encodeName(programs.program).replace(" ", "\\\\ "));
        entry = programs.filled(entry);
        const QString entryPath = AppPaths::autostartFilePath();
        QVERIFY(writeSmallFile(entryPath, entry));
        XdgAutostartLoginItem item(entryPath, programs.program);

        const GlibReading glib = readByGlib(entry);
        QCOMPARE(item.status() == LoginItemStatus::enabled, glib.starts);
        if (!glib.arguments.isEmpty()) {
            const std::optional<QByteArray> exec = DesktopEntryText::value(entry, "Exec");
            QVERIFY(exec);
            QStringList ours;
            for (const DesktopEntryText::ExecArgument &argument :
                 DesktopEntryText::execArguments(*exec).value_or(QList<DesktopEntryText::ExecArgument>()))
                ours.append(argument.text);
            QCOMPARE(ours, glib.arguments);
        }

        // Switched on in Settings, it is one GLib starts, whatever it was.
        QVERIFY(item.registerItem().hasValue());
        const QByteArray on = readSmallFile(entryPath);
        QVERIFY2(readByGlib(on).starts, on.constData());
        QVERIFY(item.status() == LoginItemStatus::enabled);
    }

    // The program moved: the follow points the entry at this one, and GLib reads every argument
    // of the user's as before, the ones that need quoting and the field codes included.
    void followingAMovedProgramKeepsTheArguments_data()
    {
        QTest::addColumn<QByteArray>("exec");
        QTest::newRow("quoted, tabbed and escaped") << QByteArray("'$OLD' 'a b'\tc \"d\\\\\"e\" f\\\\ g --x=\"1 2\"");
        QTest::newRow("behind env") << QByteArray("env LANG=C.UTF-8 $OLD\\t--autostart 'x y'");
        QTest::newRow("a field code in a quoted word") << QByteArray("$OLD \"--open=%u\" --name=\"My Files\" %F");
        QTest::newRow("an escaped key-file blank") << QByteArray("\\s$OLD\\s--autostart\\s\\s'a\\sb'");
    }

    void followingAMovedProgramKeepsTheArguments()
    {
        QFETCH(QByteArray, exec);
        Programs programs;
        QVERIFY(makeProgram(programs.program));
        const QByteArray entry = programs.filled("[Desktop Entry]\nType=Application\nExec=" + exec + "\nName=Murvane\n");
        const QString entryPath = AppPaths::autostartFilePath();
        QVERIFY(writeSmallFile(entryPath, entry));
        XdgAutostartLoginItem item(entryPath, programs.program);
        QVERIFY(item.status() == LoginItemStatus::notFound);
        const GlibReading before = readByGlib(entry);
        QVERIFY(!before.arguments.isEmpty());

        QVERIFY(item.followExecutable().hasValue());
        const QByteArray followed = readSmallFile(entryPath);
        const GlibReading after = readByGlib(followed);
        QVERIFY2(after.starts, followed.constData());
        QVERIFY(item.status() == LoginItemStatus::enabled);
        QStringList expected = before.arguments;
        expected.replaceInStrings(programs.moved, programs.program);
        QCOMPARE(after.arguments, expected);
        // Every other line as it was.
        QCOMPARE(DesktopEntryText::withValue(followed, "Exec", DesktopEntryText::value(entry, "Exec")), entry);
    }
};

int main(int argc, char *argv[])
{
    // The desktop the entries are judged in; GLib reads it once.
    qputenv("XDG_CURRENT_DESKTOP", "GNOME");
    DesktopEntryReaderTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "DesktopEntryReaderTest.moc"
