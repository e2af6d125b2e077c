// Renders every screen with sample data, light and dark, to <name>-light.png and <name>-dark.png.
//   murvane_screenshots DIR        render into DIR
//   murvane_screenshots --list     print "<file> <width> <height>" for every file it writes
// Needs a display with OpenGL (scripts/screenshots runs it in the private desktop session).

#include "SceneTable.h"
#include "Views/LinkedModules.h"

#include <QApplication>
#include <QDir>

#include <cstdio>

using namespace murvane::screenshots;

namespace {

struct Appearance {
    const char *name;
    QPalette palette;
};

// The palette roles the views read, light and dark.
QPalette makePalette(QRgb window, QRgb windowText, QRgb base, QRgb alternateBase, QRgb button, QRgb highlight)
{
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(window));
    palette.setColor(QPalette::WindowText, QColor(windowText));
    palette.setColor(QPalette::Base, QColor(base));
    palette.setColor(QPalette::AlternateBase, QColor(alternateBase));
    palette.setColor(QPalette::Text, QColor(windowText));
    palette.setColor(QPalette::Button, QColor(button));
    palette.setColor(QPalette::ButtonText, QColor(windowText));
    palette.setColor(QPalette::Highlight, QColor(highlight));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    // Disabled items as the desktop draws them: a muted text, flat (no bright etched shadow).
    const QColor disabled = QColor(window).lightness() < 128 ? QColor(0x86, 0x86, 0x8c) : QColor(0x8e, 0x8e, 0x93);
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText})
        palette.setColor(QPalette::Disabled, role, disabled);
    palette.setColor(QPalette::Disabled, QPalette::Light, QColor(window));
    return palette;
}

QString fileName(const Scene &scene, const Appearance &appearance)
{
    return QStringLiteral("%1-%2.png").arg(scene.name, QString::fromUtf8(appearance.name));
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.size() != 1) {
        std::fprintf(stderr, "usage: murvane_screenshots DIR | --list\n");
        return 2;
    }
    const QList<Scene> scenes = sceneTable();
    const Appearance appearances[] = {
        {"light", makePalette(0xf4f4f6, 0x1d1d1f, 0xffffff, 0xf2f2f4, 0xeaeaec, 0x0a64d8)},
        {"dark", makePalette(0x2b2b2e, 0xeeeef0, 0x1e1e20, 0x262629, 0x353539, 0x3d8bfd)},
    };

    if (arguments.first() == QLatin1String("--list")) {
        for (const Scene &scene : scenes)
            for (const Appearance &appearance : appearances)
                std::printf("%s %d %d\n", qPrintable(fileName(scene, appearance)), scene.size.width(),
                            scene.size.height());
        return 0;
    }

    const QDir directory(arguments.first());
    if (!QDir().mkpath(directory.path())) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(directory.path()));
        return 1;
    }
    int failures = 0;
    for (const Appearance &appearance : appearances) {
        QGuiApplication::setPalette(appearance.palette);
        for (const Scene &scene : scenes) {
            const QString path = directory.filePath(fileName(scene, appearance));
            const QImage image = scene.render(appearance.palette);
            if (image.isNull() || !image.save(path)) {
                std::fprintf(stderr, "failed: %s\n", qPrintable(path));
                ++failures;
                continue;
            }
            std::printf("%s\n", qPrintable(path));
        }
    }
    return failures == 0 ? 0 : 1;
}
