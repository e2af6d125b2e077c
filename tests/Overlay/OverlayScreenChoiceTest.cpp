/*
 * Checks OverlayScreenChoice::screenFor, which returns the index of the screen the overlay should
 * use, given the screen rectangles, the focused window's rectangle if there is one, and the
 * pointer position. The focused window's screen wins over the pointer's. A window across two
 * screens goes to the screen holding more of it. With no window, a window off every screen or an
 * empty one, the pointer's screen decides, then index 0. With no screens at all, the result is -1.
 */
#include "Overlay/OverlayScreenChoice.h"

#include <QTest>

using namespace murvane;

using Rects = QList<QRect>;
using Window = std::optional<QRect>;
// Lets the optional window rectangle serve as a data column; an empty optional stands for no
// focused window.
Q_DECLARE_METATYPE(Window)

class OverlayScreenChoiceTest : public QObject {
    Q_OBJECT

private slots:
    // Two monitors side by side, the second also taller and offset (as xrandr lays them out).
    void followsTheFocusedWindowNotThePointer_data()
    {
        QTest::addColumn<Rects>("screens");
        QTest::addColumn<Window>("focused");
        QTest::addColumn<QPoint>("pointer");
        QTest::addColumn<qsizetype>("chosen");
        const Rects two{QRect(0, 0, 1920, 1080), QRect(1920, -200, 2560, 1440)};
        QTest::newRow("window on the second, pointer on the first")
            << two << Window(QRect(2200, 100, 800, 600)) << QPoint(100, 100) << qsizetype(1);
        QTest::newRow("window on the first, pointer on the second")
            << two << Window(QRect(100, 100, 800, 600)) << QPoint(3000, 500) << qsizetype(0);
        // The window spans x 1700 to 2500, so 220 px of it is on the first screen and 580 px on
        // the second; it goes to index 1.
        QTest::newRow("window across both, mostly on the second")
            << two << Window(QRect(1700, 100, 800, 600)) << QPoint(100, 100) << qsizetype(1);
        // The window spans x 1500 to 2300: 420 px on the first screen against 380 px on the
        // second, so it goes to index 0.
        QTest::newRow("window across both, mostly on the first")
            << two << Window(QRect(1500, 100, 800, 600)) << QPoint(3000, 500) << qsizetype(0);
        QTest::newRow("no focused window: the pointer's")
            << two << Window() << QPoint(3000, 500) << qsizetype(1);
        QTest::newRow("window off every screen: the pointer's")
            << two << Window(QRect(-5000, -5000, 100, 100)) << QPoint(3000, 500) << qsizetype(1);
        // The 0x0 rectangle lies on the second screen, yet the pointer's screen (0) is chosen, so
        // a window with no area counts as none.
        QTest::newRow("an empty window rectangle: the pointer's")
            << two << Window(QRect(2200, 100, 0, 0)) << QPoint(100, 100) << qsizetype(0);
        QTest::newRow("neither on a screen: the first")
            << two << Window() << QPoint(-10, -10) << qsizetype(0);
        QTest::newRow("no screens") << Rects{} << Window(QRect(0, 0, 10, 10)) << QPoint() << qsizetype(-1);
    }
    void followsTheFocusedWindowNotThePointer()
    {
        QFETCH(Rects, screens);
        QFETCH(Window, focused);
        QFETCH(QPoint, pointer);
        QFETCH(qsizetype, chosen);
        QCOMPARE(OverlayScreenChoice::screenFor(focused, screens, pointer), chosen);
    }
};

QTEST_GUILESS_MAIN(OverlayScreenChoiceTest)
#include "OverlayScreenChoiceTest.moc"
