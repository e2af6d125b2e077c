/*
 * Gives a test a 1 MiB tmpfs disk that it can fill and partly free, kept inside a private mount
 * namespace. enterPrivateMountNamespace must run first, so that the mount made by SmallDisk's
 * constructor does not reach the system's namespace. When the caller is not root, it also gets a
 * user namespace in which its own ids map to root, which lets it mount. fill appends 4 KiB blocks
 * to one filler file until the disk refuses, release shortens that file, and free deletes it. The
 * destructor detaches only a mount the constructor made.
 */
#include "testlib/SmallDisk.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace murvane::test {

namespace {

bool writeProcFile(const char *path, const QByteArray &text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // A short write counts as a failure, the same as an error.
    const bool written = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    ::close(fd);
    return written;
}

} // namespace

QString enterPrivateMountNamespace()
{
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (uid != 0) {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return QStringLiteral("no user namespace: ") + QString::fromLocal8Bit(std::strerror(errno));
        // The kernel requires setgroups to be denied before an unprivileged process may write
        // gid_map. Each map line gives one id: for uid 1000, "0 1000 1" makes root inside the
        // namespace the caller outside it.
        if (!writeProcFile("/proc/self/setgroups", "deny")
            || !writeProcFile("/proc/self/uid_map", QByteArray("0 ") + QByteArray::number(uid) + " 1")
            || !writeProcFile("/proc/self/gid_map", QByteArray("0 ") + QByteArray::number(gid) + " 1"))
            return QStringLiteral("the user namespace's ids could not be mapped");
    } else if (::unshare(CLONE_NEWNS) != 0) {
        return QStringLiteral("no mount namespace: ") + QString::fromLocal8Bit(std::strerror(errno));
    }
    // What is mounted here must not show in the system's namespace.
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return QStringLiteral("mounts could not be made private: ") + QString::fromLocal8Bit(std::strerror(errno));
    // An empty string means success, and callers treat it that way.
    return {};
}

SmallDisk::SmallDisk(QString folder)
    : m_folder(std::move(folder))
    , m_filler(m_folder + QStringLiteral("/filler"))
{
    // When mounting fails, for example without the namespace's privileges, m_mounted stays false
    // and isMounted reports it.
    m_mounted = ::mount("tmpfs", QFile::encodeName(m_folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                        "size=1m,mode=0700")
        == 0;
}

SmallDisk::~SmallDisk()
{
    // MNT_DETACH unmounts even while a file on the disk is still open.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
}

bool SmallDisk::fill()
{
    // O_APPEND lets a later fill, after release, keep growing the same file.
    const int fd = ::open(QFile::encodeName(m_filler).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const QByteArray block(4096, 'x');
    int error = 0;
    // The loop ends only on a failed write, and only ENOSPC counts as full; any other errno makes
    // fill return false.
    while (error == 0) {
        if (::write(fd, block.constData(), size_t(block.size())) < 0)
            error = errno;
    }
    ::close(fd);
    return error == ENOSPC;
}

void SmallDisk::free()
{
    QFile::remove(m_filler);
}

bool SmallDisk::release(qint64 bytes)
{
    const qint64 size = QFileInfo(m_filler).size();
    // A file smaller than `bytes` is left as it is and gives false. For example, a 1044480-byte
    // filler released by 8192 is truncated to 1036288.
    return size >= bytes && ::truncate(QFile::encodeName(m_filler).constData(), size - bytes) == 0;
}

} // namespace murvane::test
