// The overlay panel on the test session's desktop, which has no compositing manager (Xvfb with
// openbox, like openbox, i3 or xfwm with compositing off): what the screen really shows where the
// panel is, and what a screen reader reads of it.

#include "Overlay/OverlayModel.h"
#include "Overlay/OverlayPanel.h"
#include "Platform/X11/X11Compositing.h"
#include "Theme/ControlAccessibility.h"
#include "Views/LinkedModules.h"
#include "testlib/AccessibilityBusSession.h"
#include "testlib/AtSpiTree.h"
#include "testlib/FixedCompositing.h"

#include <QGuiApplication>
#include <QPainter>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QRasterWindow>
#include <QScreen>
#include <QSemaphore>
#include <QTest>

#include <atomic>

using namespace murvane;
using namespace murvane::test;
using namespace Qt::StringLiterals;

namespace {

const QString appName = u"MurvaneOverlayCheck"_s;
const QColor backdropColour(0x2e, 0x8b, 0x57);
const QString errorCaption = u"Couldn't transcribe that \u2014 try again."_s;

// A window of one flat colour under the whole screen: whatever of it shows through the panel is
// desktop, not overlay.
class Backdrop final : public QRasterWindow {
protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(QRect(QPoint(), size()), backdropColour); }
};

bool isBackdrop(QRgb pixel)
{
    return qAbs(qRed(pixel) - backdropColour.red()) < 6 && qAbs(qGreen(pixel) - backdropColour.green()) < 6
        && qAbs(qBlue(pixel) - backdropColour.blue()) < 6;
}

bool isBlack(QRgb pixel)
{
    return qRed(pixel) < 12 && qGreen(pixel) < 12 && qBlue(pixel) < 12;
}

// The view's items hang from the window's content item as visual children only.
const QQuickItem *findItem(const QQuickItem *item, const QString &name)
{
    if (item->objectName() == name)
        return item;
    for (const QQuickItem *child : item->childItems())
        if (const QQuickItem *found = findItem(child, name))
            return found;
    return nullptr;
}

} // namespace

class OverlayDesktopTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(m_bus.start(), qPrintable(m_bus.error())); }

    void theTestDesktopHasNoCompositor()
    {
        QVERIFY(!X11Compositing().isCompositing());
    }

    // Without a compositor the panel is the wave's plate and the caption's bubble, drawn opaque,
    // and the desktop shows everywhere else: never a black box.
    void withoutACompositorTheScreenShowsTheShapes()
    {
        Backdrop backdrop;
        backdrop.setGeometry(QGuiApplication::primaryScreen()->geometry());
        backdrop.show();
        QVERIFY(QTest::qWaitForWindowExposed(&backdrop));

        OverlayModel model;
        model.setState(OverlayState::error);
        model.setCaption(errorCaption);
        X11Compositing compositing;
        QQmlEngine engine;
        OverlayPanel panel(engine, model, &compositing);
        QVERIFY2(panel.loadError().isEmpty(), qPrintable(panel.loadError()));
        panel.orderFront();
        QTRY_VERIFY_WITH_TIMEOUT(!panel.isPreparing(), 60000);
        QQuickWindow *window = panel.window();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTest::qWait(1200); // the bubble's spring settles, the mask follows

        const QRect frame = window->geometry();
        QImage screen;
        QTRY_VERIFY_WITH_TIMEOUT(
            (screen = QGuiApplication::primaryScreen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
                          .toImage()
                          .convertToFormat(QImage::Format_RGB32),
             !screen.isNull() && isBackdrop(screen.pixel(1, 1))),
            5000);
        // The corners beside the bubble and beside the plate are desktop.
        for (const QPoint corner : {QPoint(1, 1), QPoint(frame.width() - 2, 1), QPoint(1, frame.height() - 2),
                                    QPoint(frame.width() - 2, frame.height() - 2)})
            QVERIFY2(isBackdrop(screen.pixel(corner)), qPrintable(u"corner %1,%2"_s.arg(corner.x()).arg(corner.y())));
        // The plate shows the panel's own colour where the wave leaves it, the bubble its text.
        const QRgb plate = screen.pixel(frame.width() / 2, frame.height() - 6);
        QVERIFY(!isBackdrop(plate) && !isBlack(plate));
        qsizetype black = 0;
        for (int y = 0; y < screen.height(); ++y)
            for (int x = 0; x < screen.width(); ++x)
                black += isBlack(screen.pixel(x, y)) ? 1 : 0;
        QVERIFY2(black < screen.width() * screen.height() / 50, qPrintable(u"%1 black pixels"_s.arg(black)));
        panel.orderOut();
    }

    // The first show draws the panel out of sight (one pixel of it lets the window be drawn at
    // all) and then shows it whole at its place; a take over before that leaves it hidden once
    // drawn. Later shows are whole at once.
    void theFirstShowIsDrawnOutOfSightThenWhole_data()
    {
        QTest::addColumn<bool>("hiddenWhileDrawing");
        QTest::newRow("shown") << false;
        QTest::newRow("hidden while drawing") << true;
    }

    void theFirstShowIsDrawnOutOfSightThenWhole()
    {
        QFETCH(bool, hiddenWhileDrawing);
        OverlayModel model;
        model.setState(OverlayState::error);
        model.setCaption(errorCaption);
        X11Compositing compositing;
        QQmlEngine engine;
        OverlayPanel panel(engine, model, &compositing);
        QQuickWindow *window = panel.window();
        std::atomic<int> frames = 0;
        connect(window, &QQuickWindow::frameSwapped, window, [&frames] { ++frames; }, Qt::DirectConnection);

        panel.orderFront();
        QVERIFY(panel.isPreparing());
        QVERIFY(window->isVisible());
        QCOMPARE(window->mask(), QRegion(OverlayPanel::width / 2, OverlayPanel::height - 1, 1, 1));
        if (hiddenWhileDrawing) {
            panel.orderOut();
            QVERIFY(window->isVisible());
            QTRY_VERIFY_WITH_TIMEOUT(!panel.isPreparing(), 60000);
            QVERIFY(frames > 0);
            QVERIFY(!window->isVisible());
            panel.orderFront();
            QVERIFY(!panel.isPreparing());
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(!panel.isPreparing(), 60000);
        }
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTest::qWait(1200); // the bubble's spring settles, the mask follows
        QVERIFY(window->isVisible());
        const QRect shape = window->mask().boundingRect();
        QVERIFY2(shape.width() > OverlayPanel::width / 2 && shape.height() > OverlayPanel::height / 2,
                 qPrintable(u"shape %1x%2"_s.arg(shape.width()).arg(shape.height())));
        const QScreen *screen = QGuiApplication::primaryScreen();
        QCOMPARE(window->geometry().bottom(), screen->availableGeometry().bottom() - OverlayPanel::bottomMargin);
        panel.orderOut();
        QVERIFY(!window->isVisible());
    }

    // The first show does not hold the main thread: the frame that first draws the wave, which
    // builds its pipeline and compiles its shaders, is drawn while the main loop turns. Asked from
    // the render thread once that frame has built its pipelines, the main thread answers; one that
    // waited for the frame would not until the question timed out.
    void theFirstShowDrawsTheWaveWhileTheMainThreadTurns_data()
    {
        QTest::addColumn<bool>("composited");
        QTest::newRow("composited") << true;
        QTest::newRow("not composited, shaped") << false;
    }

    void theFirstShowDrawsTheWaveWhileTheMainThreadTurns()
    {
        QFETCH(bool, composited);
        QObject mainThread;
        QSemaphore answer;
        std::atomic<bool> asked = false;
        std::atomic<bool> answered = false;
        bool drawsWave = false; // render thread only
        OverlayModel model;
        model.setState(OverlayState::recording);
        FixedCompositing compositing(composited);
        QQmlEngine engine;
        OverlayPanel panel(engine, model, &compositing);
        QQuickWindow *window = panel.window();
        const QQuickItem *wave = findItem(window->contentItem(), u"waveEffect"_s);
        QVERIFY(wave);
        // The main thread waits while a frame is synchronised: the wave can be looked at then.
        connect(window, &QQuickWindow::afterSynchronizing, window, [&] { drawsWave = wave->isVisible(); },
                Qt::DirectConnection);
        connect(window, &QQuickWindow::afterRendering, window, [&] {
            if (!drawsWave || asked.exchange(true))
                return;
            QMetaObject::invokeMethod(&mainThread, [&answer] { answer.release(); }, Qt::QueuedConnection);
            answered = answer.tryAcquire(1, 20000);
        }, Qt::DirectConnection);

        panel.orderFront();
        QTRY_VERIFY_WITH_TIMEOUT(!panel.isPreparing(), 60000);
        QVERIFY(asked);
        QVERIFY2(answered, "the main thread waited for the frame that drew the wave");
        QVERIFY(window->isVisible());
        panel.orderOut();
    }

    // With a compositor the panel is one transparent window, unshaped.
    void withACompositorThePanelIsUnshaped()
    {
        OverlayModel model;
        model.setState(OverlayState::recording);
        FixedCompositing compositing(true);
        QQmlEngine engine;
        OverlayPanel panel(engine, model, &compositing);
        panel.orderFront();
        QTRY_VERIFY_WITH_TIMEOUT(!panel.isPreparing(), 60000);
        QVERIFY(QTest::qWaitForWindowExposed(panel.window()));
        QTest::qWait(100);
        QVERIFY(panel.window()->mask().isEmpty());
        panel.orderOut();
    }

    // The caption is text in the overlay's window, so a screen reader reads the error.
    void theCaptionIsInTheAccessibilityTree()
    {
        OverlayModel model;
        model.setState(OverlayState::error);
        model.setCaption(errorCaption);
        QQmlEngine engine;
        OverlayPanel panel(engine, model, nullptr);
        panel.orderFront();
        QVERIFY(QTest::qWaitForWindowExposed(panel.window()));

        QList<AtSpiNode> nodes;
        QTRY_VERIFY_WITH_TIMEOUT((nodes = readApplication(appName), findNode(nodes, errorCaption)), 20000);
        const AtSpiNode caption = *findNode(nodes, errorCaption);
        QVERIFY(caption.role == ATSPI_ROLE_LABEL || caption.role == ATSPI_ROLE_ALERT);
        QVERIFY(caption.has(ATSPI_STATE_VISIBLE));
        const auto frame = std::find_if(nodes.begin(), nodes.end(), [&](const AtSpiNode &node) {
            return (node.role == ATSPI_ROLE_FRAME || node.role == ATSPI_ROLE_WINDOW) && isBelow(nodes, caption, node);
        });
        QVERIFY2(frame != nodes.end(), "the caption is not inside the overlay's window");
        panel.orderOut();
    }

private:
    AccessibilityBusSession m_bus;
};

int main(int argc, char *argv[])
{
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(appName);
    ControlAccessibility::install();
    OverlayDesktopTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "OverlayDesktopTest.moc"
