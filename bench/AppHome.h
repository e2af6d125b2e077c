#pragma once
// A fresh home for the real app started by a benchmark: the XDG folders point into it and its
// settings file says what kind of launch it is.

#include "Application/LaunchWindowPolicy.h"
#include "Support/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace murvane::bench {

// For this process and the children it starts from now on.
inline void pointHomeAt(const QString &home)
{
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/data")));
    qputenv("XDG_STATE_HOME", QFile::encodeName(home + QStringLiteral("/state")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home + QStringLiteral("/cache")));
}

// Opening at login off, so the launch writes no autostart entry. Unless this is a first launch,
// this version ran last time, so a login launch opens no window (where a tray shows). `more`
// adds settings of the caller's.
inline bool writeLaunchSettings(bool firstLaunch, const QJsonObject &more = {})
{
    const QString path = AppPaths::settingsFilePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QJsonObject values = more;
    values.insert(QStringLiteral("launchAtLogin"), false);
    if (!firstLaunch)
        values.insert(QStringLiteral("lastRunAppVersion"), LaunchWindowPolicy::versionString(LaunchWindowPolicy::buildInfo()));
    QFile settings(path);
    return settings.open(QIODevice::WriteOnly) && settings.write(QJsonDocument(values).toJson()) > 0;
}

} // namespace murvane::bench
