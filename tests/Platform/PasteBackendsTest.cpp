#include "Injection/PasteContinuity.h"
#include "Injection/PasteContinuityObservers.h"
#include "Platform/Linux/PasteBackends.h"
#include "Platform/Uinput/UinputPasteKeyPoster.h"
#include "testlib/TempHome.h"

#include <QTest>

using namespace murvane;

class PasteBackendsTest : public QObject {
    Q_OBJECT

    test::TempHome m_home;

private slots:
    // Under Wayland X11 sees only XWayland windows: no click or switch can be trusted, so the
    // continuity record is not kept and no blank is guessed.
    void waylandKeepsNoContinuityRecord()
    {
        const QByteArray previous = qgetenv("WAYLAND_DISPLAY");
        qputenv("WAYLAND_DISPLAY", "wayland-murvane-test");
        auto applications = PasteBackends::makeFrontmostApplicationSource();
        auto mouse = PasteBackends::makeMouseMonitor();
        if (previous.isNull())
            qunsetenv("WAYLAND_DISPLAY");
        else
            qputenv("WAYLAND_DISPLAY", previous);

        QCOMPARE(applications->frontmostApplication(), std::nullopt);
        auto continuity = std::make_shared<PasteContinuity>();
        PasteContinuityObservers observers(continuity, mouse, applications);
        QVERIFY(!observers.install());
        continuity->recordPaste(QStringLiteral("Hello"));
        QCOMPARE(continuity->lastPaste(), std::nullopt);
        QCOMPARE(continuity->prepared(QStringLiteral("world"), PasteSpacing::Clock::now()), QStringLiteral("world"));
    }

    void missingUinputCannotPost()
    {
        UinputPasteKeyPoster poster(m_home.path() + QStringLiteral("/no-uinput"));
        QVERIFY(!poster.canPostEvents());
        QVERIFY(!poster.postPasteChord());
        QVERIFY(!UinputPasteKeyPoster::isWritable(m_home.path() + QStringLiteral("/no-uinput")));
    }
};

QTEST_GUILESS_MAIN(PasteBackendsTest)
#include "PasteBackendsTest.moc"
