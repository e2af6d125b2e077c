#include "Platform/Clipboard/ClipboardHandOver.h"

#include "Support/Log.h"
#include "Support/UserEnvironment.h"

#include <QProcessEnvironment>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <xcb/xcb.h>

namespace murvane {

namespace {

// A connection of the caller's own, so the check needs nothing from Qt's thread.
class ClipboardOwnerQuery {
public:
    ClipboardOwnerQuery()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(m_connection))
            return;
        const char name[] = "CLIPBOARD";
        xcb_intern_atom_reply_t *atom =
            xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, sizeof name - 1, name), nullptr);
        if (atom) {
            m_clipboard = atom->atom;
            std::free(atom);
        }
    }
    ~ClipboardOwnerQuery() { xcb_disconnect(m_connection); }
    ClipboardOwnerQuery(const ClipboardOwnerQuery &) = delete;
    ClipboardOwnerQuery &operator=(const ClipboardOwnerQuery &) = delete;

    // 0 when nobody holds it or the server cannot be asked.
    std::uint32_t owner() const
    {
        if (!m_clipboard || xcb_connection_has_error(m_connection))
            return 0;
        xcb_get_selection_owner_reply_t *reply =
            xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, m_clipboard), nullptr);
        const std::uint32_t owner = reply ? reply->owner : 0;
        std::free(reply);
        return owner;
    }

private:
    xcb_connection_t *m_connection;
    xcb_atom_t m_clipboard = 0;
};

// Starts xclip serving `bytes` as `type` from memory of ours that it opens as its input; its pid,
// or -1 with errno set.
pid_t spawnKeeper(const QString &type, const QByteArray &bytes, const std::vector<std::string> &environment)
{
    const int fd = ::memfd_create("murvane-clipboard", MFD_CLOEXEC);
    if (fd < 0)
        return -1;
    for (qsizetype written = 0; written < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno != EINTR) {
            const int saved = errno;
            ::close(fd);
            errno = saved;
            return -1;
        }
        if (n > 0)
            written += n;
    }
    // Opened anew in the child, so it reads from the start while we may already be gone.
    const std::string input = "/proc/self/fd/" + std::to_string(fd);
    const std::string typeName = type.toStdString();
    const char *arguments[] = {"xclip", "-selection", "clipboard", "-t", typeName.c_str(), "-i", nullptr};
    std::vector<const char *> variables;
    for (const std::string &variable : environment)
        variables.push_back(variable.c_str());
    variables.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // Its own process group: a Ctrl+C in the terminal that started us does not reach it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = -1;
    const int failed = ::posix_spawnp(&pid, "xclip", &actions, &attributes, const_cast<char *const *>(arguments),
                                      const_cast<char *const *>(variables.data()));
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fd);
    if (failed != 0) {
        errno = failed;
        return -1;
    }
    return pid;
}

} // namespace

ClipboardHandOver &ClipboardHandOver::shared()
{
    static ClipboardHandOver *handOver = new ClipboardHandOver; // never destroyed: any thread at exit
    return *handOver;
}

void ClipboardHandOver::prepare(const QString &type, const QByteArray &bytes, std::uint32_t ownerWindow)
{
    std::vector<std::string> environment;
    const QStringList variables = UserEnvironment::forChildren().toStringList();
    environment.reserve(size_t(variables.size()));
    for (const QString &variable : variables)
        environment.push_back(variable.toStdString());
    std::lock_guard lock(m_mutex);
    // Even for the same bytes, a keeper started before no longer serves them: we took the
    // clipboard back (a paste putting the user's text back after a quit's early hand-over), and
    // it ended. A second keeper at worst takes over from the first.
    m_type = type;
    m_bytes = bytes;
    m_ownerWindow = ownerWindow;
    m_environment = std::move(environment);
    m_keeperStarted = false;
}

void ClipboardHandOver::forget()
{
    std::lock_guard lock(m_mutex);
    m_type.clear();
    m_bytes.clear();
    m_ownerWindow = 0;
    m_keeperStarted = false;
}

bool ClipboardHandOver::stillOurs() const
{
    return m_ownerWindow != 0 && ClipboardOwnerQuery().owner() == m_ownerWindow;
}

ClipboardHandOver::Start ClipboardHandOver::startKeeperLocked()
{
    if (m_type.isEmpty() || !stillOurs())
        return Start::nothing;
    const pid_t pid = spawnKeeper(m_type, m_bytes, m_environment);
    if (pid < 0) {
        Log::paste().error(QStringLiteral("quit: the clipboard could not be kept (xclip: %1)")
                               .arg(QString::fromLocal8Bit(std::strerror(errno))));
        return Start::failed;
    }
    m_keeperStarted = true;
    // It forks into the background once it has read its input; the first process ends at once.
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
    Log::paste().notice(QStringLiteral("quit: the clipboard (%1, %2 bytes) goes to xclip").arg(m_type).arg(m_bytes.size()));
    return Start::started;
}

bool ClipboardHandOver::startKeeper()
{
    std::lock_guard lock(m_mutex);
    return m_keeperStarted || startKeeperLocked() == Start::started;
}

ClipboardHandOver::Outcome ClipboardHandOver::handOver(Deadline deadline)
{
    std::uint32_t ourWindow = 0;
    {
        std::lock_guard lock(m_mutex);
        if (!m_keeperStarted) {
            switch (startKeeperLocked()) {
            case Start::nothing:
                return Outcome::nothingToKeep;
            case Start::failed:
                return Outcome::failed;
            case Start::started:
                break;
            }
        }
        ourWindow = m_ownerWindow;
    }
    const ClipboardOwnerQuery query;
    for (;;) {
        if (query.owner() != ourWindow)
            return Outcome::kept;
        if (std::chrono::steady_clock::now() >= deadline)
            return Outcome::notTakenYet;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void ClipboardHandOver::markStarted()
{
    std::lock_guard lock(m_mutex);
    m_started = true;
}

void ClipboardHandOver::markFinished()
{
    std::lock_guard lock(m_mutex);
    m_finished = true;
}

bool ClipboardHandOver::hasStarted() const
{
    std::lock_guard lock(m_mutex);
    return m_started;
}

bool ClipboardHandOver::hasFinished() const
{
    std::lock_guard lock(m_mutex);
    return m_finished;
}

} // namespace murvane
