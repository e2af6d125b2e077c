#include "Support/StoreFile.h"

#include "Support/AppPaths.h"
#include "Support/Log.h"
#include "Support/QuitWrites.h"

#include <QCoreApplication>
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

// Every byte, or why not. A write that fills the disk part-way returns a short count and Qt sets no
// error for it ("Unknown error"): the rest is written again, and the call that then fails says why.
Status<QString> writeAll(QFileDevice &file, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const qint64 written = file.write(bytes.constData() + done, bytes.size() - done);
        if (written < 0)
            return Failure {file.errorString()};
        if (written == 0) // no progress and no error: nothing but a full disk does that
            return Failure {systemError(ENOSPC)};
        done += written;
    }
    // A short flush sets no error either: flushing what is left does.
    qint64 left = file.bytesToWrite();
    while (!file.flush()) {
        const qint64 now = file.bytesToWrite();
        if (now == left || now == 0)
            return Failure {file.errorString()};
        left = now;
    }
    return Success {};
}

} // namespace

Status<QString> StoreFile::saveReplacingLink(const QString &path, const QByteArray &bytes, mode_t mode)
{
    if (!AppPaths::makeDirectory(QFileInfo(path).absolutePath(), 0700))
        return Failure {QStringLiteral("its folder could not be created")};
    QTemporaryFile file(path + QStringLiteral(".XXXXXX")); // created O_EXCL, user-only
    if (!file.open())
        return Failure {file.errorString()};
    if (const Status<QString> written = writeAll(file, bytes); !written)
        return written;
    if (::fchmod(file.handle(), mode) != 0 || ::fsync(file.handle()) != 0 || ::rename(QFile::encodeName(file.fileName()).constData(),
                                                QFile::encodeName(path).constData()) != 0)
        return Failure {systemError(errno)};
    file.setAutoRemove(false); // it is `path` now
    return Success {};
}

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
    if (const Status<QString> written = writeAll(file, bytes); !written) {
        file.cancelWriting();
        return written;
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

StoreFile::~StoreFile() = default;

StoreFile::BoundedRead StoreFile::readBounded(const QString &path, qint64 maxBytes)
{
    const QString name = QFileInfo(path).fileName();
    // Non-blocking, so a FIFO in the file's place cannot hang the load; fstat then judges what
    // was opened (a link is followed: one to /dev/zero is a character device).
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        struct stat link {};
        if (error == ENOENT && ::lstat(native.constData(), &link) != 0)
            return {}; // no file yet
        // A dangling link holds nothing to lose.
        return {std::nullopt, QStringLiteral("%1 could not be read (%2)").arg(name, systemError(error)), error != ENOENT};
    }
    struct stat info {};
    QString problem;
    if (::fstat(fd, &info) != 0)
        problem = QStringLiteral("%1 could not be read (%2)").arg(name, systemError(errno));
    else if (!S_ISREG(info.st_mode))
        problem = QStringLiteral("%1 is not a regular file").arg(name);
    else if (info.st_size > maxBytes)
        problem = QStringLiteral("%1 is larger than %2 bytes").arg(name).arg(maxBytes);
    QByteArray bytes;
    if (problem.isEmpty()) {
        bytes.resize(qsizetype(info.st_size));
        qsizetype done = 0;
        // The file may grow while it is read: read one byte beyond the bound to notice.
        while (problem.isEmpty()) {
            if (done == bytes.size()) {
                if (done > maxBytes) {
                    problem = QStringLiteral("%1 is larger than %2 bytes").arg(name).arg(maxBytes);
                    break;
                }
                bytes.resize(qMin(qsizetype(maxBytes) + 1, done + 65536));
            }
            const ssize_t count = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
            if (count == 0)
                break;
            if (count < 0) {
                if (errno == EINTR)
                    continue;
                problem = QStringLiteral("%1 could not be read (%2)").arg(name, systemError(errno));
                break;
            }
            done += count;
        }
        bytes.truncate(done);
    }
    ::close(fd);
    if (!problem.isEmpty())
        return {std::nullopt, problem + QStringLiteral("; it is left in place"), true};
    return {std::move(bytes), {}, false};
}

std::optional<QByteArray> StoreFile::read()
{
    BoundedRead found = readBounded(m_filePath, m_maxBytes);
    if (!found.problem.isEmpty()) {
        m_keepInPlace = found.inTheWay;
        fail(found.problem);
        return std::nullopt;
    }
    if (found.bytes)
        m_keepInPlace = false; // what is there now has been read: a later write loses nothing
    return std::move(found.bytes);
}

void StoreFile::keepAside(const QByteArray &bytes, const QString &why)
{
    const QString aside = m_filePath + QStringLiteral(".corrupt");
    const Status<QString> saved = saveReplacingLink(aside, bytes);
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
            m_writeFailed = true;
            fail(message);
            return Failure {message};
        }
        m_keepInPlace = false; // the user moved it away: nothing left to protect
    }
    const Status<QString> saved = saveAtomically(m_filePath, bytes);
    if (!saved) {
        const QString message = QStringLiteral("%1 could not be saved (%2)").arg(m_fileName, saved.error());
        m_writeFailed = true;
        fail(message);
        return Failure {message};
    }
    m_writeFailed = false;
    m_error.clear();
    return Success {};
}

void StoreFile::writeAgainAtQuit(std::function<void()> writeAgain, std::function<std::optional<QByteArray>()> lastState)
{
    m_quitWatch = std::make_unique<QObject>();
    QuitWrites::add(
        m_quitWatch.get(), m_fileName,
        [this, writeAgain = std::move(writeAgain)] {
            const auto changing = change();
            if (!m_writeFailed)
                return;
            writeAgain();
            if (m_writeFailed)
                Log::coordinator().error(QStringLiteral("quit: %1 could not be written; its last change is lost").arg(m_fileName));
        },
        [this, lastState = std::move(lastState)] { writeLastStateOffMain(lastState); });
}

void StoreFile::writeLastStateOffMain(const std::function<std::optional<QByteArray>()> &lastState)
{
    const auto reading = m_lock.read();
    if (!m_writeFailed)
        return;
    const auto lost = [this](const QString &why) {
        Log::coordinator().error(
            QStringLiteral("quit: %1 could not be written (%2); its last change is lost").arg(m_fileName, why));
    };
    struct stat link {};
    if (m_keepInPlace && ::lstat(QFile::encodeName(m_filePath).constData(), &link) == 0)
        return lost(QStringLiteral("the file in its place could not be read"));
    const std::optional<QByteArray> bytes = lastState();
    if (!bytes)
        return lost(QStringLiteral("the file no longer reads whole"));
    if (const Status<QString> saved = saveAtomically(m_filePath, *bytes); !saved)
        lost(saved.error());
}

void StoreFile::fail(const QString &message)
{
    Log::coordinator().error(message);
    m_error = message;
}

} // namespace murvane
