/*
 * Guards one running copy per user with an flock on a file in a private folder, plus a user-only
 * local socket beside it. claim() checks the folder, takes the lock without waiting, writes the
 * pid and clears any leftover socket. It then starts a listener thread whose QLocalServer takes
 * one line from each same-uid client, answers "ok" or "quitting", and queues messageReceived onto
 * the owner's thread. A copy that finds the lock taken is secondary and calls deliver(), which
 * uses plain blocking POSIX calls against one deadline to send a line and read the answer. The
 * lock file's text (the pid, then " quitting" once markQuitting runs) lets a secondary judge a
 * holder that does not answer.
 */
#include "Platform/Linux/SingleInstance.h"

#include "Platform/Linux/ProcessEnding.h"
#include "Support/Log.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <variant>

namespace murvane {

namespace {

// Whole protocol lines with their newline: decode and deliver compare received bytes against these
// exactly.
constexpr QByteArrayView openLine("open\n");
constexpr QByteArrayView callbackVerb("callback ");
constexpr QByteArrayView okLine("ok\n");
// The longest answer, at 9 bytes: deliver never reads more than this many bytes of reply.
constexpr QByteArrayView quittingLine("quitting\n");
// After the holder's pid in the lock file once it has begun quitting.
constexpr QByteArrayView quittingMark(" quitting");
// How long the listener waits for a complete line before dropping a client.
constexpr auto lineTimeout = std::chrono::seconds(2);
// Pause between connect attempts in deliver while the primary may still be starting to listen.
constexpr auto connectRetryPause = std::chrono::milliseconds(20);

using Clock = std::chrono::steady_clock;

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The uid of the process at the other end of a connected local socket.
std::optional<uid_t> peerUid(int fd)
{
    ucred credentials {};
    socklen_t size = sizeof credentials;
    // SO_PEERCRED gives the credentials the peer had when it connected; a reply of any other size
    // counts as unknown.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials)
        return std::nullopt;
    return credentials.uid;
}

// Opens the folder without following a link and checks it is ours and closed to everyone else.
// Returns the open descriptor, or the reason it is unusable.
std::variant<int, QString> openPrivateFolder(const QString &folder)
{
    // O_NOFOLLOW fails when the last component is a symlink, and O_DIRECTORY fails when it is not
    // a folder, so only a real folder at that path is checked.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return QStringLiteral("cannot open the folder: ") + errnoText(errno);
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        const int error = errno;
        ::close(fd);
        return QStringLiteral("cannot inspect the folder: ") + errnoText(error);
    }
    if (status.st_uid != ::getuid()) {
        ::close(fd);
        return QStringLiteral("the folder belongs to another user");
    }
    // Any group or other permission bit refuses the folder. For example, mode 0755 is reported as
    // "mode 755" (three octal digits, zero-padded).
    if ((status.st_mode & 077) != 0) {
        ::close(fd);
        return QStringLiteral("the folder is open to other users (mode %1)").arg(status.st_mode & 0777, 3, 8, QLatin1Char('0'));
    }
    return fd;
}

// The remaining time until `deadline` in poll()'s terms, never negative.
int millisecondsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Clamped to int for poll(). A deadline already passed gives 0, so poll() only checks
    // readiness once.
    return left > 0 ? int(std::min<long long>(left, INT32_MAX)) : 0;
}

bool waitFor(int fd, short events, Clock::time_point deadline)
{
    for (;;) {
        pollfd entry {fd, events, 0};
        // The timeout is recomputed on each pass, so retries after EINTR never run past the
        // deadline.
        const int ready = ::poll(&entry, 1, millisecondsLeft(deadline));
        if (ready > 0)
            return true;
        // 0 means timed out. A positive count also covers POLLERR/POLLHUP, which the following
        // send or recv then reports.
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

} // namespace

// On the listening thread: accepts later launches, answers each, and passes what they ask on.
class SingleInstance::Listener final : public QObject {
public:
    explicit Listener(SingleInstance &owner) : m_owner(owner) {}

    // A child of the listener, so moveToThread takes it along and it is deleted with the listener.
    QLocalServer server{this};

    void acceptConnections();

private:
    void serve(QLocalSocket *socket);

    SingleInstance &m_owner;
};

struct SingleInstance::Listening {
    QThread thread;
    Listener *listener = nullptr; // lives on `thread`, deleted there when it stops

    // The server and its client sockets belong to the listener's thread, so they are closed there
    // through a queued call, never from the destroying thread.
    ~Listening()
    {
        // The listener's own objects go on its thread, before it ends.
        QMetaObject::invokeMethod(
            listener,
            [this] {
                // Clients still talking to us get no answer: they will find the next primary.
                for (QLocalSocket *socket : listener->server.findChildren<QLocalSocket *>())
                    socket->abort();
                listener->server.close();
                listener->deleteLater(); // when the thread ends
                thread.quit();
            },
            Qt::QueuedConnection);
        // Blocks the destroying thread until the queued call has run and the thread's event loop
        // has ended.
        thread.wait();
    }
};

QByteArray InstanceMessage::encode() const
{
    if (kind == Kind::open)
        return openLine.toByteArray();
    return callbackVerb.toByteArray() + url.toEncoded() + '\n';
}

std::optional<InstanceMessage> InstanceMessage::decode(QByteArrayView line)
{
    // The length check comes first, so oversized input is never scanned. A trailing newline is
    // required.
    if (line.size() > maxLineBytes || !line.endsWith('\n'))
        return std::nullopt;
    if (line == openLine)
        return InstanceMessage{};
    if (!line.startsWith(callbackVerb))
        return std::nullopt;

    // Drops "callback " (9 bytes) and the final newline, leaving only the URL bytes.
    const QByteArrayView encoded = line.sliced(callbackVerb.size(), line.size() - callbackVerb.size() - 1);
    if (encoded.isEmpty())
        return std::nullopt;
    // An encoded URL is printable ASCII without blanks; anything else did not come from encode().
    for (const char byte : encoded) {
        // Rejects blanks, control bytes (an inner newline included, so only one line passes), DEL
        // and every non-ASCII byte whether char is signed or not.
        if (byte <= ' ' || byte > '~')
            return std::nullopt;
    }
    const QUrl url = QUrl::fromEncoded(encoded.toByteArray(), QUrl::StrictMode);
    // Relative URLs are refused, so a callback always carries a scheme.
    if (!url.isValid() || url.isRelative())
        return std::nullopt;
    return InstanceMessage{Kind::callback, url};
}

SingleInstance::SingleInstance(QString folder, QObject *parent)
    : QObject(parent)
    , m_folder(std::move(folder))
{
}

SingleInstance::~SingleInstance()
{
    release();
}

QString SingleInstance::defaultFolder()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // Empty when Qt finds no runtime location; claim() then runs unguarded.
    if (runtime.isEmpty())
        return {};
    return runtime + QStringLiteral("/murvane");
}

QString SingleInstance::lockPath() const
{
    return m_folder + QStringLiteral("/instance.lock");
}

QString SingleInstance::socketPath() const
{
    return m_folder + QStringLiteral("/instance.socket");
}

SingleInstance::Role SingleInstance::becomeUnguarded(const QString &why)
{
    Log::coordinator().error(QStringLiteral("single instance: running unguarded: ") + why);
    m_role = Role::unguarded;
    return m_role;
}

SingleInstance::Role SingleInstance::claim()
{
    // Claiming again while primary changes nothing. From secondary or unguarded it tries again.
    if (m_role == Role::primary)
        return m_role;
    if (m_folder.isEmpty())
        return becomeUnguarded(QStringLiteral("no runtime folder"));
    // The socket's path must fit a local address.
    if (QFile::encodeName(socketPath()).size() >= qsizetype(sizeof(sockaddr_un::sun_path)))
        return becomeUnguarded(QStringLiteral("the folder's path is too long for a socket"));

    // An existing folder is accepted here and then checked by openPrivateFolder. A new one gets
    // 0700, less any umask bits.
    if (::mkdir(QFile::encodeName(m_folder).constData(), 0700) != 0 && errno != EEXIST)
        return becomeUnguarded(QStringLiteral("cannot create the folder: ") + errnoText(errno));
    const auto folder = openPrivateFolder(m_folder);
    if (const auto *why = std::get_if<QString>(&folder))
        return becomeUnguarded(*why);
    const int folderFd = std::get<int>(folder);

    // O_CLOEXEC: a relaunched copy must not inherit the lock through exec.
    const int lockFd = ::openat(folderFd, "instance.lock", O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    // errno is saved before close or logging can overwrite it.
    const int openError = errno;
    if (lockFd < 0) {
        ::close(folderFd);
        return becomeUnguarded(QStringLiteral("cannot open the lock file: ") + errnoText(openError));
    }
    int lockResult = 0;
    // Only EINTR is retried. LOCK_NB makes a lock held elsewhere fail at once with EWOULDBLOCK
    // instead of waiting.
    while ((lockResult = ::flock(lockFd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (lockResult != 0) {
        const int error = errno;
        ::close(lockFd);
        ::close(folderFd);
        // Any other holder makes this copy secondary, whether or not that holder has written its
        // pid yet.
        if (error == EWOULDBLOCK) {
            m_role = Role::secondary;
            return m_role;
        }
        return becomeUnguarded(QStringLiteral("cannot lock: ") + errnoText(error));
    }

    const QByteArray pid = QByteArray::number(qint64(::getpid()));
    // A failed pid write is only logged: the lock is still held and the copy stays primary. For
    // pid 4321 the file reads "4321\n" (5 bytes).
    if (::ftruncate(lockFd, 0) != 0 || ::pwrite(lockFd, (pid + '\n').constData(), size_t(pid.size() + 1), 0) != pid.size() + 1)
        Log::coordinator().notice(QStringLiteral("single instance: cannot write the pid: ") + errnoText(errno));
    // Built now because markQuitting may run in a signal handler, where it must not allocate. For
    // pid 4321 this is "4321 quitting\n", 14 bytes, cut to the 40-byte buffer.
    const QByteArray quitting = pid + quittingMark.toByteArray() + '\n';
    std::memcpy(m_quittingText, quitting.constData(), size_t(std::min<qsizetype>(quitting.size(), sizeof m_quittingText)));
    m_quittingTextSize = int(std::min<qsizetype>(quitting.size(), sizeof m_quittingText));

    // Whatever socket is left is stale: only the lock holder listens there.
    if (::unlinkat(folderFd, "instance.socket", 0) != 0 && errno != ENOENT) {
        const int error = errno;
        ::close(folderFd);
        ::flock(lockFd, LOCK_UN);
        ::close(lockFd);
        return becomeUnguarded(QStringLiteral("cannot remove the old socket: ") + errnoText(error));
    }
    ::close(folderFd);

    auto listening = std::make_unique<Listening>();
    listening->thread.setObjectName(QStringLiteral("murvane-instance"));
    // Created on this thread and then moved; the server moves with it as its child.
    listening->listener = new Listener(*this);
    listening->listener->moveToThread(&listening->thread);
    listening->thread.start();
    QString why;
    // The caller waits until the lambda has run on the listener thread, which keeps the
    // by-reference `why` valid and filled in before it is checked below.
    QMetaObject::invokeMethod(
        listening->listener,
        [listener = listening->listener, path = socketPath(), &why] {
            // Restricts the socket file to this user; accepted peers are still checked by uid.
            listener->server.setSocketOptions(QLocalServer::UserAccessOption);
            if (!listener->server.listen(path)) {
                why = listener->server.errorString();
                return;
            }
            // Connected on the listener thread, so acceptConnections runs there.
            QObject::connect(&listener->server, &QLocalServer::newConnection, listener, &Listener::acceptConnections);
        },
        Qt::BlockingQueuedConnection);
    if (!why.isEmpty()) {
        // The Listening destructor stops the thread before the lock is dropped.
        listening.reset();
        // Nobody could reach us, so the lock would only make later copies wait for nothing.
        ::flock(lockFd, LOCK_UN);
        ::close(lockFd);
        return becomeUnguarded(QStringLiteral("cannot listen: ") + why);
    }
    m_listening = std::move(listening);
    // The descriptor is stored before the role, so markQuitting can write the quitting text once
    // this copy counts as primary.
    m_lockFd = lockFd;
    m_role = Role::primary;
    return m_role;
}

qint64 SingleInstance::holderPid() const
{
    if (m_role == Role::primary)
        return ::getpid();
    if (m_role != Role::secondary)
        return 0;
    QFile file(lockPath());
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    bool ok = false;
    // Reads the first word of at most 64 bytes: "4321 quitting\n" gives 4321. An empty file, from
    // a holder that has not written yet, gives 0.
    const qint64 pid = file.read(64).simplified().split(' ').value(0).toLongLong(&ok);
    return ok && pid > 0 ? pid : 0;
}

bool SingleInstance::holderIsEnding() const
{
    return m_role == Role::secondary && ProcessEnding::isEnding(holderPid());
}

bool SingleInstance::holderIsQuitting() const
{
    if (m_role != Role::secondary)
        return false;
    QFile file(lockPath());
    const QByteArray text = file.open(QIODevice::ReadOnly) ? file.read(64).simplified() : QByteArray();
    // simplified() drops the trailing newline, so "4321 quitting\n" ends with " quitting".
    return text.endsWith(quittingMark.toByteArray()) || holderIsEnding();
}

void SingleInstance::markQuitting(void *instance) noexcept
{
    auto *self = static_cast<SingleInstance *>(instance);
    // Set before anything else, so the listener answers "quitting" even where no lock file is
    // held.
    self->m_quitting = true;
    // Over the pid alone, which it only lengthens. Safe in a signal handler.
    const int fd = self->m_lockFd;
    // Written at offset 0 without truncating: the new text starts with the same pid and is longer,
    // so it covers the old text entirely. With no lock (-1) only the flag changes.
    if (fd >= 0)
        [[maybe_unused]] const ssize_t written = ::pwrite(fd, self->m_quittingText, size_t(self->m_quittingTextSize), 0);
}

SingleInstance::Role SingleInstance::claimOnceEnded(qint64 pid, Clock::time_point deadline)
{
    for (;;) {
        if (claim() != Role::secondary)
            return m_role;
        const qint64 holder = holderPid();
        // 0: a holder between taking the lock and writing its pid.
        const bool another = holder != 0 && holder != pid;
        // Waits only while the holder is the expected pid, unknown, or another copy that is itself
        // quitting.
        if (Clock::now() >= deadline || (another && !holderIsQuitting()))
            return m_role;
        // Polls every 50 ms, less when the deadline is nearer; a deadline already passed makes the
        // sleep return at once.
        std::this_thread::sleep_for(std::min<Clock::duration>(std::chrono::milliseconds(50), deadline - Clock::now()));
    }
}

void SingleInstance::release()
{
    if (m_role != Role::primary)
        return;
    // The listener stops first, so nothing is accepted on a socket that is about to vanish.
    m_listening.reset();
    // Still holding the lock, so the socket is ours to remove.
    QFile::remove(socketPath());
    // Swapped to -1 before closing, so a later markQuitting from a signal handler writes to
    // nothing rather than to a closed descriptor.
    const int lockFd = m_lockFd.exchange(-1);
    // Emptying the file makes holderPid() read 0 for the next launch.
    if (::ftruncate(lockFd, 0) != 0) {
        // A stale pid only misleads holderPid() until the next holder writes its own.
    }
    ::flock(lockFd, LOCK_UN);
    ::close(lockFd);
    // Unguarded, so a later claim() starts over.
    m_role = Role::unguarded;
}

void SingleInstance::Listener::acceptConnections()
{
    while (QLocalSocket *socket = server.nextPendingConnection()) {
        const auto uid = peerUid(int(socket->socketDescriptor()));
        // An unknown uid (nullopt) compares unequal too, so such a peer is refused as well.
        if (uid != ::getuid()) {
            Log::coordinator().notice(QStringLiteral("single instance: refused a connection from another user"));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        serve(socket);
    }
}

void SingleInstance::Listener::serve(QLocalSocket *socket)
{
    // Every way a client ends (answered, refused, timed out) goes through deleteLater on the
    // socket.
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);

    // Parented to the socket, so it dies with it; the timeout drops clients that never finish a
    // line.
    auto *deadline = new QTimer(socket);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, socket, [socket] {
        Log::coordinator().notice(QStringLiteral("single instance: dropped a client that sent no complete line in time"));
        socket->abort();
        socket->deleteLater();
    });
    deadline->start(lineTimeout);

    // One buffer per client, shared with the readyRead handler across calls.
    auto buffer = std::make_shared<QByteArray>();
    auto refuse = [socket](const QString &why) {
        Log::coordinator().notice(QStringLiteral("single instance: ignored a message: ") + why);
        socket->abort();
        socket->deleteLater();
    };
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, deadline, buffer, refuse] {
        // The timer is stopped once a line is handled or refused, and a timeout aborts the socket,
        // so later readyRead calls for this client are ignored.
        if (!deadline->isActive())
            return; // answered or dropped already
        // Never more than one line's worth: what follows it is not read at all.
        buffer->append(socket->read(InstanceMessage::maxLineBytes - buffer->size()));
        const qsizetype newline = buffer->indexOf('\n');
        if (newline < 0) {
            // 4096 bytes with no newline can never decode, so the client is refused rather than
            // kept waiting.
            if (buffer->size() >= InstanceMessage::maxLineBytes) {
                deadline->stop();
                refuse(QStringLiteral("line longer than %1 bytes").arg(InstanceMessage::maxLineBytes));
            }
            return;
        }
        deadline->stop();
        // Only bytes up to the first newline are decoded; anything after it is ignored.
        const auto message = InstanceMessage::decode(QByteArrayView(*buffer).first(newline + 1));
        if (!message) {
            // Only the size: a callback line carries a sign-in code.
            refuse(QStringLiteral("not a valid line (%1 bytes)").arg(newline + 1));
            return;
        }
        // The answer goes out before the request is handled: opening a window may keep this
        // thread busy longer than the second launch waits. While quitting nothing is handled:
        // the launch is told so, and may start anew once this copy has ended.
        const bool quitting = m_owner.isQuitting();
        const QByteArrayView answer = quitting ? quittingLine : okLine;
        socket->write(answer.data(), answer.size());
        socket->flush();
        // After the flush; the resulting disconnected signal then deletes the socket.
        socket->disconnectFromServer();
        if (quitting) {
            Log::coordinator().notice(QStringLiteral("single instance: a launch came while quitting; told so"));
            return;
        }
        Log::coordinator().notice(message->kind == InstanceMessage::Kind::open
                                      ? QStringLiteral("single instance: asked to open the window")
                                      : QStringLiteral("single instance: received a callback (scheme %1)").arg(message->url.scheme()));
        SingleInstance *owner = &m_owner;
        // Queued to the owner's thread with a copy of the message, so handlers run there in
        // arrival order.
        QMetaObject::invokeMethod(
            owner, [owner, received = *message] { emit owner->messageReceived(received); }, Qt::QueuedConnection);
    });
}

SingleInstance::Delivery SingleInstance::deliver(const InstanceMessage &message, std::chrono::milliseconds timeout)
{
    // One deadline covers connecting, writing and reading the answer.
    const auto deadline = Clock::now() + timeout;
    const QByteArray line = message.encode();
    // Round-trips through decode: an invalid or relative URL, or a line over 4096 bytes, is
    // reported unsendable without connecting.
    if (!InstanceMessage::decode(line)) {
        Log::coordinator().notice(QStringLiteral("single instance: not sent: the message does not fit a line"));
        return Delivery::unsendable;
    }
    // The folder is checked as in claim() before the socket path inside it is trusted.
    if (const auto folder = openPrivateFolder(m_folder); const auto *why = std::get_if<QString>(&folder)) {
        Log::coordinator().notice(QStringLiteral("single instance: not sent: ") + *why);
        return Delivery::notAnswered;
    } else {
        ::close(std::get<int>(folder));
    }

    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(socketPath());
    if (path.size() >= qsizetype(sizeof address.sun_path))
        return Delivery::notAnswered;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));

    int fd = -1;
    for (;;) {
        // Non-blocking, so each write and read waits in poll() bounded by the deadline.
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            Log::coordinator().notice(QStringLiteral("single instance: not sent: ") + errnoText(errno));
            return Delivery::notAnswered;
        }
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
            break;
        const int error = errno;
        ::close(fd);
        fd = -1;
        // No socket yet, nobody listening yet, or a full backlog: the primary may be starting.
        if (error != ENOENT && error != ECONNREFUSED && error != EAGAIN && error != EINTR) {
            Log::coordinator().notice(QStringLiteral("single instance: not sent: ") + errnoText(error));
            return Delivery::notAnswered;
        }
        if (Clock::now() >= deadline) {
            Log::coordinator().notice(QStringLiteral("single instance: not sent: nobody answered in time"));
            return Delivery::notAnswered;
        }
        std::this_thread::sleep_for(std::min<Clock::duration>(connectRetryPause, deadline - Clock::now()));
    }

    auto fail = [fd](const QString &why) {
        ::close(fd);
        Log::coordinator().notice(QStringLiteral("single instance: not sent: ") + why);
        return Delivery::notAnswered;
    };
    // Refuses a listener run by another uid before any line, which may hold a sign-in code, is
    // sent to it.
    if (peerUid(fd) != ::getuid())
        return fail(QStringLiteral("the listening process belongs to another user"));

    for (qsizetype written = 0; written < line.size();) {
        if (!waitFor(fd, POLLOUT, deadline))
            return fail(QStringLiteral("timed out writing"));
        // MSG_NOSIGNAL turns a closed peer into EPIPE instead of SIGPIPE. Partial sends continue
        // from `written`.
        const ssize_t n = ::send(fd, line.constData() + written, size_t(line.size() - written), MSG_NOSIGNAL);
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return fail(errnoText(errno));
        if (n > 0)
            written += n;
    }

    QByteArray reply;
    // Stops at a newline or at 9 bytes. "ok\n" ends after 3 bytes, and "quitting\n" fills exactly
    // 9.
    while (reply.size() < quittingLine.size() && !reply.endsWith('\n')) {
        if (!waitFor(fd, POLLIN, deadline))
            return fail(QStringLiteral("no answer in time"));
        char chunk[16];
        // The read size never exceeds the 9-byte answer, which fits the 16-byte chunk.
        const ssize_t n = ::recv(fd, chunk, size_t(quittingLine.size() - reply.size()), 0);
        // An orderly close with no answer: the listener refused the line or the peer.
        if (n == 0)
            return fail(QStringLiteral("refused"));
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return fail(errnoText(errno));
        if (n > 0)
            reply.append(chunk, n);
    }
    ::close(fd);
    // Only an exact answer counts; any other bytes within 9 are unexpected.
    if (reply == okLine)
        return Delivery::answered;
    if (reply == quittingLine)
        return Delivery::quitting;
    Log::coordinator().notice(QStringLiteral("single instance: not sent: unexpected answer"));
    return Delivery::notAnswered;
}

} // namespace murvane
