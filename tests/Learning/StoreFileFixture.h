#pragma once
// What the learning store tests share: a temporary home with one store file in its support
// folder, and the file's bytes read and written behind the store's back.

#include "Support/AppPaths.h"

#include "testlib/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace murvane::test {

inline QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeBytes(const QString &path, const QByteArray &bytes)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

struct StoreFileFixture {
    explicit StoreFileFixture(const QString &fileName)
        : path(AppPaths::supportDirectory() + QLatin1Char('/') + fileName)
    {
    }

    TempHome home; // first: the path is formed inside it
    const QString path;
    // What no store writes: a file that still holds it was not rewritten.
    const QByteArray sentinel = "not written by the store";
};

} // namespace murvane::test
