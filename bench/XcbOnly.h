#pragma once
// The window benchmarks measure frames and memory on a real X display; anything else would give
// figures of a different renderer.

#include <QGuiApplication>

#include <cstdio>

namespace murvane::bench {

// False, after saying why, unless the application runs on xcb.
inline bool runsOnXcb()
{
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        return true;
    std::fprintf(stderr, "run with QT_QPA_PLATFORM=xcb on an X display (platform is %s)\n",
                 qPrintable(QGuiApplication::platformName()));
    return false;
}

} // namespace murvane::bench
