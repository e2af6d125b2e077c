/*
 * Builds the overlay scenes. Each sample sets an OverlayModel's state, level and caption, shows an
 * OverlayPanel, waits until it is prepared and exposed and then 900 ms more for its animation, and
 * grabs it. renderOverlay paints the panel's own rendering over a drawn backdrop. renderOnScreen
 * turns compositing off, puts a BackdropWindow under the panel and reads the pixels back from the
 * primary screen. overlayScenes lists every sample with renderOverlay, then the samples named in
 * withoutCompositor again with renderOnScreen, all at the panel's fixed size.
 */
#include "OverlayScenes.h"

#include "Overlay/OverlayModel.h"
#include "Overlay/OverlayPanel.h"
#include "testlib/FixedCompositing.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QPainter>
#include <QQmlEngine>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QRasterWindow>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <string_view>

namespace murvane::screenshots {

namespace {

// One overlay scene: the file-name stem, the state, the sound level (nonzero only for the
// recording sample) and the caption (empty where the state shows none).
struct OverlaySample {
    const char *name;
    OverlayState state;
    double level;
    const char *caption;
};

// Declared ahead because BackdropWindow::paintEvent calls it before its definition.
void paintBackdrop(QPainter &painter, const QSize &size, const QPalette &palette);

// The order here is the order of the scenes. Each name becomes a file-name stem, so names must be
// unique, and withoutCompositor must spell them exactly.
const OverlaySample samples[] = {
    {"overlay-recording", OverlayState::recording, 0.6, "Let's meet on Thursday at ten and go over the draft together"},
    {"overlay-processing", OverlayState::processing, 0.0, ""},
    {"overlay-success", OverlayState::success, 0.0, ""},
    {"overlay-noSpeech", OverlayState::noSpeech, 0.0, ""},
    {"overlay-error", OverlayState::error, 0.0, "No internet connection."},
    {"overlay-left-on-clipboard", OverlayState::error, 0.0,
     "Not pasted here: it's on the clipboard. Press Ctrl+V (Ctrl+Shift+V in a terminal)."},
    {"overlay-error-long", OverlayState::error, 0.0,
     "No sound was recorded. Check in your sound settings that the input device is not muted and that the right "
     "microphone is selected."},
};

// The samples also shown on a desktop without a compositing manager.
const char *const withoutCompositor[] = {"overlay-recording", "overlay-error", "overlay-error-long"};

// Desktop content under the panel on a real screen: a window painted like the backdrop.
class BackdropWindow final : public QRasterWindow {
public:
    // Keeps its own copy of the palette, so the window paints in the scene's appearance.
    explicit BackdropWindow(QPalette palette) : m_palette(std::move(palette)) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paintBackdrop(painter, size(), m_palette);
    }

private:
    QPalette m_palette;
};

// Runs a nested event loop for ms milliseconds, so timers, animations and window events keep
// running while the caller waits; a plain sleep would stop rendering.
void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Desktop content behind the panel: a window's surface with a few lines of text, kept to the top
// so the wave's band shows the overlay alone.
void paintBackdrop(QPainter &painter, const QSize &size, const QPalette &palette)
{
    painter.fillRect(QRect(QPoint(0, 0), size), palette.color(QPalette::Base));
    QColor ink = palette.color(QPalette::Text);
    ink.setAlphaF(0.22f);
    // Line i sits at y = 10 + 12·i and is 5 high: rows 10–14, 22–26, 34–38 and 46–50, all above
    // the bottom band the test inspects.
    const int lineWidths[] = {300, 250, 320, 180};
    for (int i = 0; i < 4; ++i)
        painter.fillRect(QRect(14, 10 + i * 12, lineWidths[i], 5), ink);
}

QImage renderOverlay(const OverlaySample &sample, const QPalette &palette)
{
    OverlayModel model;
    model.setState(sample.state);
    model.setLevel(sample.level);
    model.setCaption(QString::fromUtf8(sample.caption));
    QQmlEngine engine;
    // No compositing object is given, unlike renderOnScreen, which forces it off.
    OverlayPanel panel(engine, model, nullptr);
    // A QML load failure returns a null image, which the tool counts as a failed scene.
    if (!panel.loadError().isEmpty())
        return {};
    panel.orderFront();
    QQuickWindow *window = panel.window();
    QElapsedTimer clock;
    clock.start();
    // Polls in 10 ms steps until the panel is prepared and its window exposed; after 60 s it stops
    // waiting and grabs anyway.
    while ((panel.isPreparing() || !window->isExposed()) && clock.elapsed() < 60000)
        wait(10);
    wait(900); // springs settle, the wave is under way
    // Premultiplied, so drawImage blends the panel's alpha over the backdrop.
    const QImage overlay = window->grabWindow().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    panel.orderOut();
    if (overlay.isNull())
        return {};

    // The image has the grab's physical size and device pixel ratio, so a backdrop painted in
    // logical units covers all of it. For example, at ratio 2 a W×H panel gives 2W×2H pixels,
    // painted as W×H.
    QImage image(overlay.size(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(overlay.devicePixelRatio());
    QPainter painter(&image);
    // The backdrop is painted first, so the panel's translucent parts show it through.
    paintBackdrop(painter, QSize(OverlayPanel::width, OverlayPanel::height), palette);
    painter.drawImage(QPoint(0, 0), overlay);
    painter.end();
    return image;
}

// What the screen itself shows without a compositor: the panel over a backdrop window, read back
// from the display rather than from the panel's own rendering.
QImage renderOnScreen(const OverlaySample &sample, const QPalette &palette)
{
    OverlayModel model;
    model.setState(sample.state);
    model.setLevel(sample.level);
    model.setCaption(QString::fromUtf8(sample.caption));
    QQmlEngine engine;
    // Compositing is forced off, so the panel takes its path for desktops without a compositing
    // manager.
    test::FixedCompositing compositing(false);
    OverlayPanel panel(engine, model, &compositing);
    if (!panel.loadError().isEmpty())
        return {};
    QScreen *screen = QGuiApplication::primaryScreen();
    panel.orderFront();
    QQuickWindow *window = panel.window();
    // Right under the panel, which stays on top of it.
    BackdropWindow backdrop(palette);
    // Frameless, so no decoration shifts it off the panel's geometry.
    backdrop.setFlags(Qt::FramelessWindowHint);
    backdrop.setGeometry(window->geometry());
    backdrop.show();
    // Raised again because showing the backdrop could bring it up above the panel.
    panel.orderFront();
    QElapsedTimer clock;
    clock.start();
    // Also waits for the backdrop, because both must be on screen before the read-back.
    while ((panel.isPreparing() || !window->isExposed() || !backdrop.isExposed()) && clock.elapsed() < 60000)
        wait(10);
    wait(900);
    const QRect frame = window->geometry();
    // Window id 0 reads that region of the whole display, so the capture is what the screen shows,
    // backdrop included.
    const QImage shown = screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage();
    panel.orderOut();
    backdrop.hide();
    // A failed grab converts to a null image, which the caller treats as a failure.
    return shown.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

// Two passes, so every -nocompositor scene comes after all the regular ones.
QList<Scene> overlayScenes()
{
    QList<Scene> scenes;
    for (const OverlaySample &sample : samples) {
        scenes.append({QString::fromUtf8(sample.name), QSize(OverlayPanel::width, OverlayPanel::height),
                       [&sample](const QPalette &palette) { return renderOverlay(sample, palette); }});
    }
    for (const OverlaySample &sample : samples) {
        // string_view compares the names' characters, not their pointers.
        if (std::find(std::begin(withoutCompositor), std::end(withoutCompositor), std::string_view(sample.name))
            == std::end(withoutCompositor))
            continue;
        scenes.append({QString::fromUtf8(sample.name) + QStringLiteral("-nocompositor"),
                       QSize(OverlayPanel::width, OverlayPanel::height),
                       [&sample](const QPalette &palette) { return renderOnScreen(sample, palette); }});
    }
    return scenes;
}

} // namespace murvane::screenshots
