#pragma once
// What every fuzz target shares: the input as text, and a private home so that nothing a target
// logs or writes reaches the user's files.

#include <QByteArray>
#include <QString>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace murvane::fuzz {

// A temporary folder that HOME and every XDG folder point into, made on first use.
inline const QString &privateHome()
{
    static const QString path = [] {
        static QTemporaryDir dir;
        for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
            ::setenv(name, QFile::encodeName(dir.path() + QLatin1Char('/') + QLatin1String(name)).constData(), 1);
        return dir.path();
    }();
    return path;
}

inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// Writes the input where a store expects its file and returns that path.
QString storeFile(const QString &name, const uint8_t *data, size_t size);

} // namespace murvane::fuzz
