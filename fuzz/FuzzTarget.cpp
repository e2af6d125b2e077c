/*
 * Writes a fuzz input to a named file in the private home, where a store under test will load it,
 * and removes any same-named file with a .corrupt suffix first.
 */
#include "FuzzTarget.h"

#include <QFile>

namespace murvane::fuzz {

QString storeFile(const QString &name, const uint8_t *data, size_t size)
{
    const QString path = privateHome() + QLatin1Char('/') + name;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    QFile::remove(path + QStringLiteral(".corrupt"));
    return path;
}

} // namespace murvane::fuzz
