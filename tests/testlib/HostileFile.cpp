/*
 * Builds file-system obstacles for data-driven tests. The add…Rows functions add a `kind` column
 * of ints. The …Row functions fetch that kind and return nullopt for permission-based kinds when
 * running as root, which is not stopped by mode bits. plant() creates an obstacle at a path,
 * isIntact() checks that an unreadable file was left exactly as planted, and remove() undoes a
 * write blocker so the test can clean up.
 */
#include "testlib/HostileFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace murvane::test {

namespace {

// 50 MiB, that is 52,428,800 bytes.
constexpr qint64 tooLargeSize = 50 * 1024 * 1024;
// Written at the start of the planted files so isIntact() can tell they were not overwritten.
const QByteArray unreadableContent = R"({"kept": "the user's data"})";

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

bool makeParent(const QString &path)
{
    return QDir().mkpath(QFileInfo(path).absolutePath());
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Returns 0 when stat fails, so every S_IS… test on the result is false; lstat looks at a link
// itself rather than at its target.
mode_t modeOf(const QString &path, bool followLink = true)
{
    struct stat info {};
    const int result = followLink ? ::stat(native(path).constData(), &info) : ::lstat(native(path).constData(), &info);
    return result == 0 ? info.st_mode : 0;
}

bool permissionsBind()
{
    // An effective uid of 0 ignores permission bits, so read-only and unreadable files block
    // nothing for it.
    return ::geteuid() != 0;
}

} // namespace

std::optional<UnreadableFile> unreadableFileRow()
{
    // Needs a current data row with the `kind` column added by addUnreadableFileRows().
    QFETCH(int, kind);
    const auto unreadable = UnreadableFile(kind);
    // nullopt tells the caller to skip this row.
    if (unreadable == UnreadableFile::noPermission && !permissionsBind())
        return std::nullopt;
    return unreadable;
}

std::optional<WriteBlocker> writeBlockerRow()
{
    QFETCH(int, kind);
    const auto blocker = WriteBlocker(kind);
    if ((blocker == WriteBlocker::readOnlyFolder || blocker == WriteBlocker::readOnlyFile) && !permissionsBind())
        return std::nullopt;
    return blocker;
}

bool plant(UnreadableFile kind, const QString &path)
{
    if (!makeParent(path))
        return false;
    switch (kind) {
    case UnreadableFile::fifo:
        return ::mkfifo(native(path).constData(), 0600) == 0;
    case UnreadableFile::linkToDevZero:
        return QFile::link(QStringLiteral("/dev/zero"), path);
    case UnreadableFile::tooLarge: {
        QFile file(path);
        // The content is written first, then the file is extended to tooLargeSize, so only its
        // size makes it too large.
        return file.open(QIODevice::WriteOnly) && file.write(unreadableContent) == unreadableContent.size()
            && file.resize(tooLargeSize);
    }
    case UnreadableFile::folder:
        return QDir().mkdir(path);
    case UnreadableFile::noPermission:
        // Mode 0200 leaves the owner write permission but no read permission.
        return writeFile(path, unreadableContent) && ::chmod(native(path).constData(), 0200) == 0;
    }
    return false;
}

bool isIntact(UnreadableFile kind, const QString &path)
{
    switch (kind) {
    case UnreadableFile::fifo:
        return S_ISFIFO(modeOf(path));
    case UnreadableFile::linkToDevZero:
        // The link itself is checked with lstat, then its target is checked to still be /dev/zero.
        return S_ISLNK(modeOf(path, false)) && QFileInfo(path).symLinkTarget() == QLatin1String("/dev/zero");
    case UnreadableFile::tooLarge: {
        QFile file(path);
        return file.size() == tooLargeSize && file.open(QIODevice::ReadOnly)
            && file.read(unreadableContent.size()) == unreadableContent;
    }
    case UnreadableFile::folder:
        return S_ISDIR(modeOf(path)) && QDir(path).isEmpty();
    case UnreadableFile::noPermission: {
        // The mode must still be exactly 0200; it is raised to 0600 only to read the content, then
        // set back so the obstacle stays for later checks.
        if ((modeOf(path) & 0777) != 0200 || ::chmod(native(path).constData(), 0600) != 0)
            return false;
        QFile file(path);
        const bool same = file.open(QIODevice::ReadOnly) && file.readAll() == unreadableContent;
        ::chmod(native(path).constData(), 0200);
        return same;
    }
    }
    return false;
}

bool plant(WriteBlocker kind, const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    switch (kind) {
    case WriteBlocker::folderIsAFile:
        // The path's folder is created as a plain file; for a/b/x.json, a/b is a file, so nothing
        // can be created at the path.
        return makeParent(folder) && writeFile(folder, "in the way");
    case WriteBlocker::danglingLink:
        // The link points into a `missing` folder that is never created.
        return makeParent(path) && QFile::link(folder + QStringLiteral("/missing/") + QFileInfo(path).fileName(), path);
    case WriteBlocker::folderInPlace:
        return QDir().mkpath(path);
    case WriteBlocker::readOnlyFolder:
        // Mode 0500 lets the owner list and enter the folder but not create files in it.
        return QDir().mkpath(folder) && ::chmod(native(folder).constData(), 0500) == 0;
    case WriteBlocker::readOnlyFile:
        // The file holds "[]" and mode 0400 makes it read-only for its owner.
        return makeParent(path) && writeFile(path, "[]") && ::chmod(native(path).constData(), 0400) == 0;
    }
    return false;
}

// The permission kinds are undone by restoring write permission rather than by deleting anything.
bool remove(WriteBlocker kind, const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    switch (kind) {
    case WriteBlocker::folderIsAFile:
        return QFile::remove(folder);
    case WriteBlocker::danglingLink:
        return QFile::remove(path);
    case WriteBlocker::folderInPlace:
        // rmdir succeeds only while the folder is still empty.
        return QDir().rmdir(path);
    case WriteBlocker::readOnlyFolder:
        return ::chmod(native(folder).constData(), 0700) == 0;
    case WriteBlocker::readOnlyFile:
        return ::chmod(native(path).constData(), 0600) == 0;
    }
    return false;
}

void addUnreadableFileRows()
{
    // Kinds are stored as ints and cast back by the …Row functions.
    QTest::addColumn<int>("kind");
    QTest::newRow("FIFO") << int(UnreadableFile::fifo);
    QTest::newRow("link to /dev/zero") << int(UnreadableFile::linkToDevZero);
    QTest::newRow("50 MB") << int(UnreadableFile::tooLarge);
    QTest::newRow("folder in place") << int(UnreadableFile::folder);
    QTest::newRow("no read permission") << int(UnreadableFile::noPermission);
}

void addWriteBlockerRows()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("folder is a file") << int(WriteBlocker::folderIsAFile);
    QTest::newRow("dangling link") << int(WriteBlocker::danglingLink);
    QTest::newRow("empty folder in place") << int(WriteBlocker::folderInPlace);
    QTest::newRow("read-only folder") << int(WriteBlocker::readOnlyFolder);
    QTest::newRow("read-only file") << int(WriteBlocker::readOnlyFile);
}

} // namespace murvane::test
