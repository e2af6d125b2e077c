// Window coverage on an X server of the test's own: bare (no window manager, no compositor: the
// server reports what is covered), and a composited desktop (openbox, which puts our window in a
// frame, with picom: the server reports every window unobscured, so the stacking order and the
// geometry of the windows above tell). Windows over the whole of ours cover it; anything that
// leaves some of it to be seen does not.

#include "Platform/X11/X11WindowCoverage.h"
#include "Platform/X11/XlibIncludes.h"
#include "testlib/PrivateDesktop.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace murvane;

namespace {

struct Cover {
    QRect rect; // relative to our window
    bool inputOnly = false;
    bool translucent = false;
    QRect hole; // cut out of its shape, relative to our window
    bool below = false;
};

} // namespace

Q_DECLARE_METATYPE(Cover)

class X11WindowCoverageTest : public QObject {
    Q_OBJECT

private slots:
    void judgesWhatCoversTheWindowWhole_data()
    {
        QTest::addColumn<bool>("composited");
        QTest::addColumn<QList<Cover>>("covers");
        QTest::addColumn<bool>("covered");
        QTest::addColumn<bool>("beyondTheEdge");

        const QRect whole(-20, -40, 240, 240);
        struct Case {
            const char *name;
            QList<Cover> covers;
            bool coveredBare;
            bool coveredComposited;
            // Ours reaches past the screen's right edge, by half its width.
            bool beyondTheEdge = false;
        };
        // Without a compositor nothing is translucent: the window is drawn over ours.
        const QList<Case> cases = {
            {"one window over it", {{whole}}, true, true},
            {"two windows together", {{QRect(-10, -40, 110, 200)}, {QRect(100, -40, 110, 200)}}, true, true},
            {"a window over all but a strip", {{QRect(-20, -40, 240, 190)}}, false, false},
            {"a translucent window", {{whole, false, true}}, true, false},
            {"a window with a hole over it", {{whole, false, false, QRect(90, 90, 20, 20)}}, false, false},
            {"an input-only window", {{whole, true}}, false, false},
            {"a window below it", {{whole, false, false, {}, true}}, false, false},
            {"a window over what shows of it on the screen", {{QRect(-20, -40, 140, 240)}}, true, true, true},
        };
        for (const bool composited : {false, true}) {
            for (const Case &each : cases)
                QTest::addRow("%s, %s", composited ? "composited" : "bare", each.name)
                    << composited << each.covers << (composited ? each.coveredComposited : each.coveredBare)
                    << each.beyondTheEdge;
        }
    }

    void judgesWhatCoversTheWindowWhole()
    {
        QFETCH(bool, composited);
        QFETCH(QList<Cover>, covers);
        QFETCH(bool, covered);
        QFETCH(bool, beyondTheEdge);
        std::unique_ptr<test::PrivateDesktop> &desktop = composited ? m_composited : m_bare;
        if (!desktop)
            desktop = std::make_unique<test::PrivateDesktop>(composited);
        QVERIFY2(desktop->error().isEmpty(), qPrintable(desktop->error()));
        Display *display = desktop->display();
        const Window root = DefaultRootWindow(display);

        // Ours has an alpha channel, as a Qt window may: the server draws it into a picture of its
        // own and tells nothing of what covers it (VisibilityNotify). It is put in a frame by the
        // window manager where there is one; where it ended up counts.
        XVisualInfo argb{};
        QVERIFY(XMatchVisualInfo(display, DefaultScreen(display), 32, TrueColor, &argb));
        XSetWindowAttributes oursAttributes{};
        oursAttributes.colormap = XCreateColormap(display, root, argb.visual, AllocNone);
        const Window ours = XCreateWindow(display, root, 150, 150, 200, 160, 0, 32, InputOutput, argb.visual,
                                          CWColormap | CWBorderPixel | CWBackPixel, &oursAttributes);
        XMapWindow(display, ours);
        XSync(display, xlib::False);
        QPoint origin;
        const auto placed = [&] {
            XWindowAttributes attributes{};
            Window child = xlib::None;
            XGetWindowAttributes(display, ours, &attributes);
            XTranslateCoordinates(display, ours, root, 0, 0, &origin.rx(), &origin.ry(), &child);
            Window rootReturn = xlib::None;
            Window parent = xlib::None;
            Window *children = nullptr;
            unsigned int count = 0;
            XQueryTree(display, ours, &rootReturn, &parent, &children, &count);
            if (children)
                XFree(children);
            return attributes.map_state == IsViewable && (parent != root) == composited;
        };
        QVERIFY(QTest::qWaitFor(placed, 10000));
        if (beyondTheEdge) {
            const int edge = DisplayWidth(display, DefaultScreen(display));
            XMoveWindow(display, ours, edge - 100, origin.y());
            XSync(display, xlib::False);
            // Where the window manager let it go: the cover reaches 20 px past ours on each side.
            QVERIFY(QTest::qWaitFor([&] { return placed() && origin.x() > edge - 120 && origin.x() < edge - 20; }, 10000));
        }

        X11WindowCoverage coverage(desktop->name());
        QSignalSpy changed(&coverage, &WindowCoverage::coveredChanged);
        QVERIFY(coverage.watch(ours));
        const auto isCovered = [&] { return !changed.isEmpty() && changed.last().at(1).toBool(); };

        std::vector<Window> windows;
        for (const Cover &cover : covers) {
            XSetWindowAttributes attributes{};
            attributes.override_redirect = xlib::True;
            const QRect rect = cover.rect.translated(origin);
            const Window window = XCreateWindow(display, root, rect.x(), rect.y(), unsigned(rect.width()),
                                                unsigned(rect.height()), 0, CopyFromParent,
                                                cover.inputOnly ? InputOnly : InputOutput, nullptr, CWOverrideRedirect,
                                                &attributes);
            if (cover.translucent) {
                const unsigned long half = 0x80000000UL;
                XChangeProperty(display, window, XInternAtom(display, "_NET_WM_WINDOW_OPACITY", xlib::False),
                                XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char *>(&half), 1);
            }
            if (!cover.hole.isEmpty()) {
                const QRect hole = cover.hole.translated(origin - rect.topLeft());
                XRectangle cut{short(hole.x()), short(hole.y()), (unsigned short)hole.width(),
                               (unsigned short)hole.height()};
                XShapeCombineRectangles(display, window, ShapeBounding, 0, 0, &cut, 1, ShapeSubtract, 0 /* Unsorted */);
            }
            XMapRaised(display, window);
            if (cover.below)
                XLowerWindow(display, window);
            windows.push_back(window);
        }
        XSync(display, xlib::False);

        if (covered) {
            QTRY_VERIFY_WITH_TIMEOUT(isCovered(), 5000);
            QCOMPARE(changed.last().at(0).value<quintptr>(), quintptr(ours));
            // Taken away, it is in sight again.
            XUnmapWindow(display, windows.front());
            XSync(display, xlib::False);
            QTRY_VERIFY_WITH_TIMEOUT(!isCovered(), 5000);
        } else {
            QTest::qWait(600); // what the stacking would tell has been told
            QVERIFY(!isCovered());
        }

        // Forgotten (the window is about to go): no more reports.
        coverage.forget(ours);
        const qsizetype reports = changed.count();
        XMapRaised(display, windows.front());
        XSync(display, xlib::False);
        QTest::qWait(300);
        QCOMPARE(changed.count(), reports);
        for (const Window window : windows)
            XDestroyWindow(display, window);
        XDestroyWindow(display, ours);
        XSync(display, xlib::False);
    }

    void withoutADisplayNothingIsWatched()
    {
        X11WindowCoverage coverage(QStringLiteral(":9999"));
        QVERIFY(!coverage.watch(42));
    }

    void cleanupTestCase()
    {
        m_composited.reset();
        m_bare.reset();
    }

private:
    std::unique_ptr<test::PrivateDesktop> m_bare;
    std::unique_ptr<test::PrivateDesktop> m_composited;
};

QTEST_GUILESS_MAIN(X11WindowCoverageTest)
#include "X11WindowCoverageTest.moc"
