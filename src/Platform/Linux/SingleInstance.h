#pragma once
// Keeps one running copy of the program per user: a lock file decides which copy is the primary,
// and a user-only local socket beside it lets a later copy hand its request (open the window, a
// sign-in callback) to the primary before it quits. The primary answers on a thread of its own,
// so a launch is answered at once even while the main thread is busy (a window's first frame under
// load); the requests then reach the main thread in order.

#include <QByteArray>
#include <QByteArrayView>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>


namespace murvane {

// One line on the wire: "open\n" (bring the running instance's window forward) or
// "callback <URL>\n" (a sign-in callback URL, QUrl::toEncoded so it has no blanks/newlines).
struct InstanceMessage {
    enum class Kind { open, callback };
    // A line, its newline included, is never longer than this.
    static constexpr qsizetype maxLineBytes = 4096;

    Kind kind = Kind::open;
    QUrl url; // callback only

    QByteArray encode() const;
    // Strict: exactly one line as encode() writes it, newline included; anything else is nullopt.
    static std::optional<InstanceMessage> decode(QByteArrayView line);

    bool operator==(const InstanceMessage &) const = default;
};

class SingleInstance final : public QObject {
    Q_OBJECT

public:
    enum class Role { primary, secondary, unguarded };
    Q_ENUM(Role)

    // `folder` holds "instance.lock" and "instance.socket"; created with mode 0700.
    explicit SingleInstance(QString folder = defaultFolder(), QObject *parent = nullptr);
    ~SingleInstance() override;

    // $XDG_RUNTIME_DIR/murvane; empty when there is no runtime folder.
    static QString defaultFolder();

    // Takes the lock without waiting. primary: lock held and listening; secondary: another live
    // holder has the lock; unguarded: folder, lock or socket unusable (logged; the program then
    // runs without the guard rather than not at all). Again after release(): claims anew.
    Role claim();
    Role role() const { return m_role; }
    // Secondary: the lock holder's pid as it wrote it, else 0.
    qint64 holderPid() const;
    // Secondary: whether the lock holder is on its way out (see ProcessEnding): past its last word
    // it answers nothing, but lets go of the lock once the kernel has torn it down.
    bool holderIsEnding() const;
    // Secondary: whether the lock holder has begun quitting (its lock file says so), or is on its
    // way out. One hung in its quit (stopped, or stuck) answers nothing but is still on its way.
    bool holderIsQuitting() const;
    // Secondary: waits for the holder `pid` (quitting, or on its way out) to let go of the lock,
    // until `deadline` at most. The role then: primary (or unguarded) once it has; secondary on
    // time-out, or as soon as another copy that is not ending holds the lock instead.
    Role claimOnceEnded(qint64 pid, std::chrono::steady_clock::time_point deadline);

    enum class Delivery {
        answered,    // the running copy took the message ("ok")
        quitting,    // it is quitting and took nothing ("quitting"); its lock goes with it
        unsendable,  // the message does not make a line (too long): nothing was sent
        notAnswered, // nobody listens, refused, or no answer in time
    };
    Q_ENUM(Delivery)

    // Connects (retrying until `timeout`: the primary may still be starting to listen), checks the
    // server runs as our uid, sends one message and waits for the answer line. Blocks the calling
    // thread and needs no event loop.
    Delivery deliver(const InstanceMessage &message, std::chrono::milliseconds timeout = std::chrono::seconds(3));
    bool send(const InstanceMessage &message, std::chrono::milliseconds timeout = std::chrono::seconds(3))
    {
        return deliver(message, timeout) == Delivery::answered;
    }

    // Primary, as the app begins to quit: later messages are answered "quitting" and not passed on,
    // and the lock file says so to a launch that gets no answer at all.
    void setQuitting() { markQuitting(this); }
    // The same for `instance`, safe in a signal handler the moment a quit signal arrives.
    static void markQuitting(void *instance) noexcept;
    bool isQuitting() const { return m_quitting; }

    // Primary: stops listening, removes the socket, releases the lock (before a relaunch).
    void release();

    QString lockPath() const;
    QString socketPath() const;

signals:
    void messageReceived(const murvane::InstanceMessage &message);

private:
    class Listener;
    struct Listening;

    Role becomeUnguarded(const QString &why);

    const QString m_folder;
    Role m_role = Role::unguarded;
    std::atomic<int> m_lockFd = -1;
    // The lock file's text once quitting has begun, made ready for a signal handler.
    char m_quittingText[40] = {};
    std::atomic<int> m_quittingTextSize = 0;
    std::unique_ptr<Listening> m_listening;
    std::atomic<bool> m_quitting = false;
};

} // namespace murvane

Q_DECLARE_METATYPE(murvane::InstanceMessage)
