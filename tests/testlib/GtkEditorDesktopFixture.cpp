#include "testlib/GtkEditorDesktopFixture.h"

#include <QGuiApplication>
#include <QTest>

namespace murvane::test {

void GtkEditorDesktopFixture::initTestCase()
{
    // Before anything starts: the test must run as the real X11 application the app is.
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    m_desktop = std::make_unique<GtkEditorDesktop>();
    const QString problem = m_desktop->start();
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void GtkEditorDesktopFixture::cleanupTestCase()
{
    m_desktop.reset();
}

} // namespace murvane::test
