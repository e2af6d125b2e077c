/*
 * Checks how QtPlatformChoice picks the Qt platform: decide maps a Session to a platform to force,
 * a problem that stops the start, a note and whether a Wayland compositor decides focus, while
 * currentSession reads the -platform argument before QT_QPA_PLATFORM. The data rows give Session's
 * fields in the order the row names imply: the platform asked for, the Wayland socket, the session
 * type and the X display.
 */
#include "Application/QtPlatformChoice.h"

#include <QTest>

using namespace murvane;

// Lets QTest columns and QFETCH carry these types.
Q_DECLARE_METATYPE(murvane::QtPlatformChoice::Session)
Q_DECLARE_METATYPE(std::optional<QByteArray>)

class QtPlatformChoiceTest : public QObject {
    Q_OBJECT

private slots:
    // In a Wayland session the windows run on XWayland whatever the machine offers; other sessions
    // and deliberate choices other than Wayland's are left alone.
    void waylandSessionsRunOnXWayland_data()
    {
        QTest::addColumn<QtPlatformChoice::Session>("session");
        QTest::addColumn<std::optional<QByteArray>>("platform");
        QTest::addColumn<bool>("starts");
        QTest::addColumn<bool>("underWayland"); // a Wayland compositor decides the windows' focus
        using S = QtPlatformChoice::Session;
        const std::optional<QByteArray> xcb("xcb");
        // An empty optional means decide forces no platform and Qt's own choice stands.
        const std::optional<QByteArray> kept;
        QTest::newRow("X11 session") << S{{}, {}, "x11", ":0"} << kept << true << false;
        QTest::newRow("Wayland session") << S{{}, "wayland-0", "wayland", ":1"} << xcb << true << true;
        QTest::newRow("Wayland socket, no session type") << S{{}, "wayland-0", {}, ":1"} << xcb << true << true;
        QTest::newRow("Wayland asked for by the desktop") << S{"wayland", "wayland-0", "wayland", ":1"} << xcb << true
                                                          << true;
        QTest::newRow("Wayland first, xcb second") << S{"wayland;xcb", "wayland-0", "wayland", ":1"} << xcb << true
                                                   << true;
        // A deliberate xcb is kept, yet the windows still sit under the Wayland compositor.
        QTest::newRow("xcb asked for in a Wayland session") << S{"xcb", "wayland-0", "wayland", ":1"} << kept << true
                                                            << true;
        QTest::newRow("offscreen kept") << S{"offscreen", "wayland-0", "wayland", ":1"} << kept << true << false;
        // xcb is still chosen, but with no X display there is a problem and so no note.
        QTest::newRow("without XWayland") << S{{}, "wayland-0", "wayland", {}} << xcb << false << false;
        QTest::newRow("X11 session without DISPLAY") << S{{}, {}, "x11", {}} << kept << false << false;
        QTest::newRow("console, xcb asked for") << S{"xcb", {}, "tty", {}} << kept << false << false;
        QTest::newRow("console, offscreen") << S{"offscreen", {}, "tty", {}} << kept << true << false;
    }

    void waylandSessionsRunOnXWayland()
    {
        QFETCH(QtPlatformChoice::Session, session);
        QFETCH(std::optional<QByteArray>, platform);
        QFETCH(bool, starts);
        QFETCH(bool, underWayland);
        const QtPlatformChoice choice = QtPlatformChoice::decide(session);
        QCOMPARE(choice.platform, platform);
        QCOMPARE(choice.problem.isEmpty(), starts);
        // A note comes only with a forced platform that can start, as in the Wayland session row;
        // the row without XWayland forces xcb yet expects no note.
        QCOMPARE(choice.note.isEmpty(), !platform || !starts);
        QCOMPARE(choice.waylandSession, underWayland);
    }

    // Qt takes a -platform argument over the environment: so does the choice.
    void theArgumentCountsOverTheEnvironment()
    {
        // Set for the whole process; with argc 1 only the program name is read, so this value is
        // what comes back.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        char program[] = "murvane";
        char option[] = "-platform";
        char wayland[] = "wayland";
        char *argv[] = {program, option, wayland, nullptr};
        QCOMPARE(QtPlatformChoice::currentSession(3, argv).qpaPlatform, QByteArray("wayland"));
        QCOMPARE(QtPlatformChoice::currentSession(1, argv).qpaPlatform, QByteArray("offscreen"));
        // The value of another of Qt's options is no option.
        char title[] = "-qwindowtitle";
        // With 5 arguments the first -platform is the title's value and the second takes wayland;
        // with 7 the last -platform is again a title's value; with 3 the only -platform is one, so
        // the environment's offscreen holds.
        char *titled[] = {program, title, option, option, wayland, title, option, nullptr};
        QCOMPARE(QtPlatformChoice::currentSession(5, titled).qpaPlatform, QByteArray("wayland"));
        QCOMPARE(QtPlatformChoice::currentSession(7, titled).qpaPlatform, QByteArray("wayland"));
        QCOMPARE(QtPlatformChoice::currentSession(3, titled).qpaPlatform, QByteArray("offscreen"));
    }
};

// decide works on plain values, so no GUI application is built.
QTEST_GUILESS_MAIN(QtPlatformChoiceTest)
#include "QtPlatformChoiceTest.moc"
