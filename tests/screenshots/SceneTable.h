#pragma once
// The screens the screenshot tool renders, one row each: a name and how to draw it with sample
// data. Each scene is rendered once in the light and once in the dark palette.

#include <QImage>
#include <QList>
#include <QPalette>
#include <QSize>
#include <QString>

#include <functional>

namespace murvane::screenshots {

struct Scene {
    QString name;
    // The image's size in logical pixels.
    QSize size;
    // Renders the scene with the application palette already set; a null image is a failure.
    std::function<QImage(const QPalette &palette)> render;
};

QList<Scene> sceneTable();

} // namespace murvane::screenshots
