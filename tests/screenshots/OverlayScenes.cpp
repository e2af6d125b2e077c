#include "OverlayScenes.h"

#include "Overlay/OverlayModel.h"
#include "Overlay/OverlayPanel.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QPainter>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>

namespace murvane::screenshots {

namespace {

struct OverlaySample {
    const char *name;
    OverlayState state;
    double level;
    const char *caption;
};

const OverlaySample samples[] = {
    {"overlay-recording", OverlayState::recording, 0.6, "Let's meet on Thursday at ten and go over the draft together"},
    {"overlay-processing", OverlayState::processing, 0.0, ""},
    {"overlay-success", OverlayState::success, 0.0, ""},
    {"overlay-noSpeech", OverlayState::noSpeech, 0.0, ""},
    {"overlay-error", OverlayState::error, 0.0, "No internet connection."},
    {"overlay-left-on-clipboard", OverlayState::error, 0.0,
     "Not pasted here: it's on the clipboard. Press Ctrl+V (Ctrl+Shift+V in a terminal)."},
};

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
    OverlayPanel panel(engine, model);
    if (!panel.loadError().isEmpty())
        return {};
    panel.orderFront();
    QQuickWindow *window = panel.window();
    QElapsedTimer clock;
    clock.start();
    while (!window->isExposed() && clock.elapsed() < 5000)
        wait(10);
    wait(900); // springs settle, the wave is under way
    const QImage overlay = window->grabWindow().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    panel.orderOut();
    if (overlay.isNull())
        return {};

    QImage image(overlay.size(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(overlay.devicePixelRatio());
    QPainter painter(&image);
    paintBackdrop(painter, QSize(OverlayPanel::width, OverlayPanel::height), palette);
    painter.drawImage(QPoint(0, 0), overlay);
    painter.end();
    return image;
}

} // namespace

QList<Scene> overlayScenes()
{
    QList<Scene> scenes;
    for (const OverlaySample &sample : samples) {
        scenes.append({QString::fromUtf8(sample.name), QSize(OverlayPanel::width, OverlayPanel::height),
                       [&sample](const QPalette &palette) { return renderOverlay(sample, palette); }});
    }
    return scenes;
}

} // namespace murvane::screenshots
