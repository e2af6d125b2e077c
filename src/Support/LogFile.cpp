#include "Support/LogFile.h"

#include "Support/AppPaths.h"
#include "Support/LogWriteScope.h"

#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace murvane {

namespace {

// Local time from the C library alone: a line may be written while the process ends (a display
// gone during a quit's teardown), after Qt's locale, calendar and time-zone data are gone.
QString timestampNow()
{
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    tm local {};
    ::localtime_r(&now.tv_sec, &local);
    char text[40];
    const int length = std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03ld", local.tm_year + 1900,
                                     local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                                     long(now.tv_nsec / 1000000));
    return QString::fromLatin1(text, std::clamp(length, 0, int(sizeof text) - 1));
}

} // namespace

LogFileWriter::LogFileWriter(QString path)
    : m_path(std::move(path))
    , m_queue(QStringLiteral("com.orlwen.Trellisan.logfile"))
{
}

LogFileWriter::~LogFileWriter()
{
    m_queue.sync([this] {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    });
}

void LogFileWriter::append(const QString &category, const QString &message)
{
    const LogWriteScope scope;
    const QString timestamp = timestampNow();
    QString line;
    line.reserve(timestamp.size() + category.size() + message.size() + 4);
    line += timestamp;
    line += QLatin1String(" [");
    line += category;
    line += QLatin1String("] ");
    line += message;
    line += QLatin1Char('\n');
    m_queue.async([this, line = std::move(line)] { write(line); });
}

bool LogFileWriter::waitForWrites(std::chrono::milliseconds bound)
{
    if (bound == std::chrono::milliseconds::max()) {
        m_queue.sync([] {});
        return true;
    }
    return m_queue.waitUntilIdle(bound);
}

void LogFileWriter::write(const QString &line)
{
    const LogWriteScope scope;
    if (!openOnce())
        return;
    // A line that is not valid Unicode (a lone surrogate) is dropped rather than written lossily.
    QStringEncoder encoder(QStringEncoder::Utf8);
    const QByteArray bytes = encoder.encode(line);
    if (encoder.hasError())
        return;
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(m_fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return; // the line is lost; logging never reports its own failures
        }
        data += written;
        left -= written;
    }
    ::fsync(m_fd);
}

bool LogFileWriter::openOnce()
{
    if (!m_openAttempted) {
        m_openAttempted = true;
        const QString folder = QFileInfo(m_path).absolutePath();
        if (AppPaths::makeDirectory(folder, 0700)) {
            const QByteArray native = QFile::encodeName(m_path);
            // O_APPEND: every write lands at the end, even with another writer on the same file.
            // An existing file keeps its mode; a new one is user-only.
            do {
                m_fd = ::open(native.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
            } while (m_fd < 0 && errno == EINTR);
        }
    }
    return m_fd >= 0;
}

namespace LogFile {

LogFileWriter &shared()
{
    // Never destroyed: threads that outlive main may still log, and the file is never closed.
    static auto *const writer = new LogFileWriter(AppPaths::logFilePath());
    return *writer;
}

QString path()
{
    return shared().path();
}

void append(const QString &category, const QString &message)
{
    shared().append(category, message);
}

} // namespace LogFile

} // namespace murvane
