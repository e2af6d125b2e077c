#include "Support/StoreFile.h"

#include "Support/AppPaths.h"
#include "Support/Log.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace murvane {

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A new file written beside `path` and renamed over it: rename() replaces whatever is at `path`,
// a symbolic link included, and never writes through it (QSaveFile would write the link's target).
Status<QString> saveReplacingLinks(const QString &path, const QByteArray &bytes)
{
    if (!AppPaths::makeDirectory(QFileInfo(path).absolutePath(), 0700))
        return Failure {QStringLiteral("its folder could not be created")};
    QTemporaryFile file(path + QStringLiteral(".XXXXXX")); // created O_EXCL, user-only
    if (!file.open())
        return Failure {file.errorString()};
    if (file.write(bytes) != bytes.size() || !file.flush())
        return Failure {file.errorString()};
    if (::fsync(file.handle()) != 0 || ::rename(QFile::encodeName(file.fileName()).constData(),
                                                QFile::encodeName(path).constData()) != 0)
        return Failure {systemError(errno)};
    file.setAutoRemove(false); // it is `path` now
    return Success {};
}

} // namespace

Status<QString> StoreFile::saveAtomically(const QString &path, const QByteArray &bytes)
{
    if (!AppPaths::makeDirectory(QFileInfo(path).absolutePath(), 0700))
        return Failure {QStringLiteral("its folder could not be created")};
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Failure {file.errorString()};
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // A small write only fills QFileDevice's buffer; the flush inside commit() may then fail (a
    // full disk) and commit() still renames the short file over the old one. Flushed here, a
    // failure is seen while the old file is still in place.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return Failure {error};
    }
    if (!file.commit())
        return Failure {file.errorString()};
    return Success {};
}

StoreFile::StoreFile(QString filePath, qint64 maxBytes)
    : m_filePath(std::move(filePath))
    , m_fileName(QFileInfo(m_filePath).fileName())
    , m_maxBytes(maxBytes)
{
}

std::optional<QByteArray> StoreFile::read()
{
    // Non-blocking, so a FIFO in the file's place cannot hang the load; fstat then judges what
    // was opened (a link is followed: one to /dev/zero is a character device).
    const QByteArray native = QFile::encodeName(m_filePath);
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        struct stat link {};
        if (error == ENOENT && ::lstat(native.constData(), &link) != 0)
            return std::nullopt; // no file yet
        m_keepInPlace = error != ENOENT; // a dangling link holds nothing to lose
        fail(QStringLiteral("%1 could not be read (%2)").arg(m_fileName, systemError(error)));
        return std::nullopt;
    }
    struct stat info {};
    QString problem;
    if (::fstat(fd, &info) != 0)
        problem = QStringLiteral("%1 could not be read (%2)").arg(m_fileName, systemError(errno));
    else if (!S_ISREG(info.st_mode))
        problem = QStringLiteral("%1 is not a regular file").arg(m_fileName);
    else if (info.st_size > m_maxBytes)
        problem = QStringLiteral("%1 is larger than %2 bytes").arg(m_fileName).arg(m_maxBytes);
    QByteArray bytes;
    if (problem.isEmpty()) {
        bytes.resize(qsizetype(info.st_size));
        qsizetype done = 0;
        // The file may grow while it is read: read one byte beyond the bound to notice.
        while (problem.isEmpty()) {
            if (done == bytes.size()) {
                if (done > m_maxBytes) {
                    problem = QStringLiteral("%1 is larger than %2 bytes").arg(m_fileName).arg(m_maxBytes);
                    break;
                }
                bytes.resize(qMin(qsizetype(m_maxBytes) + 1, done + 65536));
            }
            const ssize_t count = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
            if (count == 0)
                break;
            if (count < 0) {
                if (errno == EINTR)
                    continue;
                problem = QStringLiteral("%1 could not be read (%2)").arg(m_fileName, systemError(errno));
                break;
            }
            done += count;
        }
        bytes.truncate(done);
    }
    ::close(fd);
    if (!problem.isEmpty()) {
        m_keepInPlace = true;
        fail(problem + QStringLiteral("; it is left in place"));
        return std::nullopt;
    }
    m_keepInPlace = false; // what is there now has been read: a later write loses nothing
    return bytes;
}

void StoreFile::keepAside(const QByteArray &bytes, const QString &why)
{
    const QString aside = m_filePath + QStringLiteral(".corrupt");
    const Status<QString> saved = saveReplacingLinks(aside, bytes);
    if (!saved) {
        m_keepInPlace = true;
        fail(QStringLiteral("%1 %2, and could not be kept aside (%3); it is left in place")
                 .arg(m_fileName, why, saved.error()));
        return;
    }
    fail(QStringLiteral("%1 %2; it was kept as %1.corrupt").arg(m_fileName, why));
}

Status<QString> StoreFile::write(const QByteArray &bytes)
{
    if (m_keepInPlace) {
        struct stat link {};
        if (::lstat(QFile::encodeName(m_filePath).constData(), &link) == 0) {
            const QString message = QStringLiteral("%1 was not saved: the file in its place could not be read")
                                        .arg(m_fileName);
            fail(message);
            return Failure {message};
        }
        m_keepInPlace = false; // the user moved it away: nothing left to protect
    }
    const Status<QString> saved = saveAtomically(m_filePath, bytes);
    if (!saved) {
        const QString message = QStringLiteral("%1 could not be saved (%2)").arg(m_fileName, saved.error());
        fail(message);
        return Failure {message};
    }
    m_error.clear();
    return Success {};
}

void StoreFile::fail(const QString &message)
{
    Log::coordinator().error(message);
    m_error = message;
}

} // namespace murvane
