// The keys the paste chord is made of, in the layout the X server applies: XTest posts them, and
// in a Wayland session the uinput keyboard posts them too (XWayland has the compositor's layout).
// Runs on an X server of its own; needs Xvfb and setxkbmap.

#include "Platform/X11/X11PasteKeyPoster.h"
#include "testlib/PrivateXServer.h"

#include <QProcess>
#include <QTest>

using namespace murvane;

class X11KeymapTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::PrivateXServer> m_server;
    // An X server resets once its last client goes, and takes the layout set with it.
    std::unique_ptr<X11PasteKeyPoster> m_keepsTheServer;

private slots:
    void initTestCase()
    {
        m_server = std::make_unique<test::PrivateXServer>();
        QVERIFY2(m_server->isRunning(), qPrintable(m_server->error()));
        m_keepsTheServer = std::make_unique<X11PasteKeyPoster>(QString::fromLatin1(m_server->displayName()));
    }

    void cleanupTestCase()
    {
        m_keepsTheServer.reset();
        m_server.reset();
    }

    void findsTheKeysOfTheActiveLayout_data()
    {
        QTest::addColumn<QStringList>("layout");
        QTest::addColumn<int>("v");
        QTest::addColumn<int>("control");
        QTest::newRow("QWERTY") << QStringList{"-layout", "us"} << 55 << 37;
        // "v" is where QWERTY has the full stop.
        QTest::newRow("Dvorak") << QStringList{"-layout", "us", "-variant", "dvorak"} << 60 << 37;
        // Shortcuts of a layout without "v" go by the key of the one that has it.
        QTest::newRow("Russian first, US second") << QStringList{"-layout", "ru,us"} << 55 << 37;
        QTest::newRow("Caps Lock and Control swapped")
            << QStringList{"-layout", "us", "-option", "", "-option", "ctrl:swapcaps"} << 55 << 66;
    }

    void findsTheKeysOfTheActiveLayout()
    {
        QFETCH(QStringList, layout);
        QFETCH(int, v);
        QFETCH(int, control);
        QCOMPARE(QProcess::execute(QStringLiteral("setxkbmap"),
                                   QStringList{"-display", QString::fromLatin1(m_server->displayName())} + layout),
                 0);
        const X11PasteKeyPoster poster(QString::fromLatin1(m_server->displayName()));
        QCOMPARE(poster.keycodeInLayout("v"), std::optional(v));
        QCOMPARE(poster.keycodeInLayout("Control_L"), std::optional(control));
        QCOMPARE(poster.keycodeInLayout("Cyrillic_ve"), layout.contains("ru,us") ? std::optional(40) : std::nullopt);
    }
};

QTEST_GUILESS_MAIN(X11KeymapTest)
#include "X11KeymapTest.moc"
