/*
 * Tests the single-instance guard: InstanceMessage's one-line wire format, how claim() hands out
 * roles through a lock in a private folder, the local socket through which later launches hand
 * messages to the primary, and ProcessEnding's reading of whether a holder is exiting. Most tests
 * build a Primary, which claims a fresh folder and records messageReceived. They then send from
 * another thread with sendAsync or deliver while the main thread runs events, because the primary
 * answers on the thread its guard lives on. Raw QLocalSocket clients probe how the server treats
 * bad, long or unfinished lines. Two tests start a helper program named by MURVANE_INSTANCE_CLAIM
 * to get real separate processes.
 */
#include "Platform/Linux/SingleInstance.h"

#include "Platform/Linux/ProcessEnding.h"

#include "Support/Log.h"
#include "testlib/RecordingLogSink.h"
#include "testlib/TempHome.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace murvane;
using namespace std::chrono_literals;

namespace {

InstanceMessage callback(const QString &url)
{
    return InstanceMessage{InstanceMessage::Kind::callback, QUrl(url)};
}

// A blocking send runs off the main thread, so the primary (on this thread) can answer it.
std::future<bool> sendAsync(const QString &folder, const InstanceMessage &message,
                            std::chrono::milliseconds timeout = 3s)
{
    // The lambda copies folder and message and builds its own SingleInstance on the worker thread,
    // so the sender shares no object with the primary under test.
    return std::async(std::launch::async, [=] { return SingleInstance(folder).send(message, timeout); });
}

bool isReady(const std::future<bool> &future)
{
    // A zero wait only polls the state, so this never blocks the caller.
    return future.wait_for(0s) == std::future_status::ready;
}

// Sends from another thread and keeps this thread's events going until the send is over (it
// ends by itself at its time-out).
bool deliver(const QString &folder, const InstanceMessage &message)
{
    auto sent = sendAsync(folder, message);
    // Events run in 10 ms slices so the primary's server on this thread can accept and answer;
    // without them the send could only end at its time-out.
    while (!isReady(sent))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return sent.get();
}

mode_t modeOf(const QString &path)
{
    struct stat status {};
    // lstat does not follow a symbolic link, and the mask keeps only permission and special bits;
    // a path that cannot be read gives 0.
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// The open descriptor of `path` in this process, or -1.
int descriptorOf(const QString &path)
{
    // Each entry in /proc/self/fd is a link named by its descriptor number, so the entry whose
    // target matches path gives the lock file's descriptor.
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &name : fds.entryList(QDir::Files | QDir::System)) {
        if (QFile::symLinkTarget(fds.filePath(name)) == path)
            return name.toInt();
    }
    return -1;
}

// A folder path inside `dir` that claim() will create.
QString guardFolder(const QTemporaryDir &dir)
{
    // The folder does not exist yet, so claim() has to create it itself, with the 0700 mode
    // rolesFollowTheLock checks.
    return dir.path() + QStringLiteral("/guard");
}

QByteArray callbackLineOfSize(qsizetype size)
{
    const QByteArray head("callback murvane://auth/callback?code=");
    // Pads the query with 'a' so the line, newline included, is exactly size bytes: the head is 38
    // bytes, so size 50 gives the head, 11 'a' and '\n'. size must exceed 38.
    return head + QByteArray(size - head.size() - 1, 'a') + '\n';
}

// A primary in a fresh folder, with a record of what it received.
struct Primary {
    // Declaration order is construction order: dir must precede folder, folder must precede guard,
    // and claim() has run before the spy is attached.
    QTemporaryDir dir;
    QString folder = guardFolder(dir);
    SingleInstance guard{folder};
    SingleInstance::Role role = guard.claim();
    QSignalSpy received{&guard, &SingleInstance::messageReceived};
};

// A raw client that has written `bytes` and waits for the answer.
std::unique_ptr<QLocalSocket> writeRaw(const QString &socketPath, const QByteArray &bytes)
{
    // Returns nullptr if no connection is made within 3 s; callers then watch the socket's state
    // for how the server reacted.
    auto client = std::make_unique<QLocalSocket>();
    client->connectToServer(socketPath);
    if (!client->waitForConnected(3000))
        return nullptr;
    client->write(bytes);
    client->waitForBytesWritten(3000);
    return client;
}

} // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempHome> m_home;
    // One sink serves the whole case; logLinesNeverCarryTheCallback clears it before counting.
    std::shared_ptr<test::RecordingLogSink> m_log = std::make_shared<test::RecordingLogSink>();

private slots:
    void initTestCase()
    {
        m_home = std::make_unique<test::TempHome>();
        Log::setSystemSink(m_log);
    }

    void cleanupTestCase() { Log::setSystemSink(nullptr); }

    void decode_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<std::optional<InstanceMessage>>("expected");
        // none marks the rows decode must reject.
        const std::optional<InstanceMessage> none;

        QTest::newRow("open") << QByteArray("open\n") << std::optional(InstanceMessage{});
        QTest::newRow("callback") << QByteArray("callback murvane://auth/callback?code=abc%20d&state=x\n")
                                  << std::optional(callback(QStringLiteral("murvane://auth/callback?code=abc d&state=x")));
        QTest::newRow("reversed client id scheme")
            << QByteArray("callback com.googleusercontent.apps.123-abc:/oauth2redirect?code=4/0A\n")
            << std::optional(callback(QStringLiteral("com.googleusercontent.apps.123-abc:/oauth2redirect?code=4/0A")));
        // At exactly maxLineBytes, newline included, decode's own result is the expectation and
        // the round trip in decode() must give back the same bytes; the next row, one byte longer,
        // is refused.
        QTest::newRow("longest line") << callbackLineOfSize(InstanceMessage::maxLineBytes)
                                      << InstanceMessage::decode(callbackLineOfSize(InstanceMessage::maxLineBytes));

        QTest::newRow("one byte too long") << callbackLineOfSize(InstanceMessage::maxLineBytes + 1) << none;
        QTest::newRow("empty") << QByteArray() << none;
        QTest::newRow("blank line") << QByteArray("\n") << none;
        QTest::newRow("no newline") << QByteArray("open") << none;
        QTest::newRow("carriage return") << QByteArray("open\r\n") << none;
        QTest::newRow("upper case") << QByteArray("OPEN\n") << none;
        QTest::newRow("open with an argument") << QByteArray("open now\n") << none;
        QTest::newRow("unknown verb") << QByteArray("quit\n") << none;
        // The explicit length keeps the embedded NUL, where the literal would otherwise be cut.
        QTest::newRow("nul byte") << QByteArray("open\0\n", 6) << none;
        QTest::newRow("callback without url") << QByteArray("callback\n") << none;
        QTest::newRow("callback with empty url") << QByteArray("callback \n") << none;
        QTest::newRow("two blanks") << QByteArray("callback  murvane://x\n") << none;
        QTest::newRow("blank inside url") << QByteArray("callback murvane://x y\n") << none;
        QTest::newRow("relative url") << QByteArray("callback just/a/path\n") << none;
        QTest::newRow("malformed url") << QByteArray("callback http://[::1/\n") << none;
        QTest::newRow("bad percent escape") << QByteArray("callback murvane://x/%zz\n") << none;
        QTest::newRow("second line") << QByteArray("callback murvane://x\nopen\n") << none;
        // Bytes above ASCII are refused unless percent-escaped.
        QTest::newRow("raw utf-8") << QByteArray("callback murvane://x/\xc3\xa9\n") << none;
    }

    void decode()
    {
        QFETCH(QByteArray, line);
        QFETCH(std::optional<InstanceMessage>, expected);
        QCOMPARE(InstanceMessage::decode(line), expected);
        // Accepted lines must re-encode byte for byte, so each accepted form is the single form
        // encode produces.
        if (expected)
            QCOMPARE(expected->encode(), line);
    }

    void encodedUrlsSurviveTheTrip_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("query with code") << QStringLiteral("murvane://auth/callback?code=4/0AbC-d_e&state=Zz9");
        QTest::newRow("blanks and newline") << QStringLiteral("murvane://auth/callback?error=access denied\nnext");
        QTest::newRow("escaped slash and plus") << QStringLiteral("murvane://auth/callback?code=a%2Fb%2Bc+d");
        QTest::newRow("non-ascii") << QStringLiteral("murvane://auth/callback?name=Zoë#frag");
    }

    void encodedUrlsSurviveTheTrip()
    {
        QFETCH(QString, url);
        const InstanceMessage message = callback(url);
        const QByteArray line = message.encode();
        // A single newline, the terminator, shows the newline inside the URL was escaped rather
        // than written raw.
        QCOMPARE(line.count('\n'), 1);
        // Trimming the newline and skipping the 9-byte "callback " prefix leaves only the URL,
        // which must contain no blank.
        QVERIFY(!line.trimmed().sliced(9).contains(' '));
        QCOMPARE(InstanceMessage::decode(line), std::optional(message));
    }

    void rolesFollowTheLock()
    {
        Primary first;
        QCOMPARE(first.role, SingleInstance::Role::primary);
        // Claiming again on the holder leaves it primary.
        QCOMPARE(first.guard.claim(), SingleInstance::Role::primary);
        QCOMPARE(modeOf(first.folder), mode_t(0700));
        // Group and others must have no access to the socket.
        QCOMPARE(modeOf(first.guard.socketPath()) & 077, mode_t(0));
        // A copy started by exec must not inherit the lock.
        const int lockFd = descriptorOf(first.guard.lockPath());
        QVERIFY(lockFd >= 0);
        QVERIFY(::fcntl(lockFd, F_GETFD) & FD_CLOEXEC);

        // flock belongs to the open file, so a second guard in this very process is kept out.
        SingleInstance second(first.folder);
        QCOMPARE(second.claim(), SingleInstance::Role::secondary);
        // holderPid reports this very process, since the first guard in it holds the lock.
        QCOMPARE(second.holderPid(), qint64(::getpid()));
        second.release(); // not the holder: nothing to release
        // A fresh guard on the folder also stays secondary while first holds the lock.
        QCOMPARE(SingleInstance(first.folder).claim(), SingleInstance::Role::secondary);

        first.guard.release();
        // Release removes the socket, so a send finds no server and fails within its 100 ms.
        QVERIFY(!QFile::exists(first.guard.socketPath()));
        QVERIFY(!SingleInstance(first.folder).send(InstanceMessage{}, 100ms));

        // With the lock free, the guard that lost before now claims it and starts its own server.
        QCOMPARE(second.claim(), SingleInstance::Role::primary);
        QCOMPARE(SingleInstance(first.folder).claim(), SingleInstance::Role::secondary);
        QSignalSpy received(&second, &SingleInstance::messageReceived);
        QVERIFY(deliver(first.folder, InstanceMessage{}));
        QTRY_COMPARE(received.size(), 1);
        // After release, first no longer serves, so its spy records nothing.
        QCOMPARE(first.received.size(), 0);
    }

    void messagesArriveIntact()
    {
        Primary primary;
        QCOMPARE(primary.role, SingleInstance::Role::primary);
        const QList<InstanceMessage> messages{
            InstanceMessage{},
            callback(QStringLiteral("murvane://auth/callback?code=4/0AbC%2Fd&state=x y")),
            InstanceMessage::decode(callbackLineOfSize(InstanceMessage::maxLineBytes)).value(),
        };
        for (const InstanceMessage &message : messages)
            QVERIFY(deliver(primary.folder, message));
        QTRY_COMPARE(primary.received.size(), messages.size());
        // Messages arrive in sending order because each deliver waits for its answer before the
        // next begins; the signal's first argument carries the InstanceMessage.
        for (qsizetype i = 0; i < messages.size(); ++i)
            QCOMPARE(primary.received.at(i).at(0).value<InstanceMessage>(), messages.at(i));
    }

    // A primary whose handling of a message keeps its thread busy has answered already.
    void busyPrimaryHasAnsweredFirst()
    {
        Primary primary;
        QCOMPARE(primary.role, SingleInstance::Role::primary);
        // The slot keeps this thread asleep for 1.5 s while the sender gives up after 1 s, so the
        // send succeeds only if the answer went out before messageReceived was handled.
        connect(&primary.guard, &SingleInstance::messageReceived, this, [] { QThread::msleep(1500); });
        auto sent = sendAsync(primary.folder, InstanceMessage{}, 1s);
        QTRY_VERIFY(isReady(sent));
        QVERIFY(sent.get());
        QTRY_COMPARE(primary.received.size(), 1);
    }

    void severalClientsAtOnceAreEachServed()
    {
        Primary primary;
        QCOMPARE(primary.role, SingleInstance::Role::primary);
        std::vector<std::future<bool>> sends;
        // Eight senders start at once on their own threads; each must get its answer and all eight
        // messages must arrive, in any order.
        for (int i = 0; i < 8; ++i)
            sends.push_back(sendAsync(primary.folder, callback(QStringLiteral("murvane://c?n=%1").arg(i))));
        // QTRY_VERIFY keeps processing events until every future is ready.
        QTRY_VERIFY(std::all_of(sends.begin(), sends.end(), isReady));
        for (auto &sent : sends)
            QVERIFY(sent.get());
        QTRY_COMPARE(primary.received.size(), 8);
    }

    void badLinesAreDroppedAndServingGoesOn_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("unknown verb") << QByteArray("hello\n");
        QTest::newRow("open with an argument") << QByteArray("open please\n");
        QTest::newRow("empty callback") << QByteArray("callback \n");
        QTest::newRow("not a url") << QByteArray("callback just/a/path\n");
        QTest::newRow("nul byte") << QByteArray("open\0\n", 6);
        QTest::newRow("blank line") << QByteArray("\n");
        QTest::newRow("long line without newline") << QByteArray(5000, 'a');
        QTest::newRow("long line with newline") << callbackLineOfSize(InstanceMessage::maxLineBytes + 1);
    }

    void badLinesAreDroppedAndServingGoesOn()
    {
        QFETCH(QByteArray, bytes);
        Primary primary;
        QCOMPARE(primary.role, SingleInstance::Role::primary);
        const auto client = writeRaw(primary.guard.socketPath(), bytes);
        QVERIFY(client);
        // A bad line gets no reply: the server closes the connection and the client reads nothing.
        QTRY_COMPARE(client->state(), QLocalSocket::UnconnectedState);
        QCOMPARE(client->readAll(), QByteArray());
        QCOMPARE(primary.received.size(), 0);

        // A good message afterwards shows the server still accepts connections.
        QVERIFY(deliver(primary.folder, InstanceMessage{}));
        QTRY_COMPARE(primary.received.size(), 1);
    }

    // A client that never finishes its line is dropped after a while, and others are served meanwhile.
    void slowClientDoesNotHoldOthersUp()
    {
        Primary primary;
        QCOMPARE(primary.role, SingleInstance::Role::primary);
        // Two bytes with no newline leave a line the server has to wait on.
        const auto slow = writeRaw(primary.guard.socketPath(), "op");
        QVERIFY(slow);

        QVERIFY(deliver(primary.folder, InstanceMessage{}));
        // The slow client is still connected after another was served, so it did not hold up the
        // server.
        QCOMPARE(slow->state(), QLocalSocket::ConnectedState);

        // The server drops the unfinished client by itself; the wider 5 s time-out leaves room for
        // the server's idle limit.
        QTRY_COMPARE_WITH_TIMEOUT(slow->state(), QLocalSocket::UnconnectedState, 5000);
        QCOMPARE(slow->readAll(), QByteArray());
        QTRY_COMPARE(primary.received.size(), 1);
    }

    void staleLeftoversDoNotStopANewPrimary()
    {
        QTemporaryDir dir;
        const QString folder = guardFolder(dir);
        // Made owner-only by hand so the folder itself is acceptable and only the leftovers are
        // unusual.
        QVERIFY(QDir().mkdir(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        // What a crashed primary leaves: a socket nobody listens on and its pid in the lock file.
        const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(folder + QStringLiteral("/instance.socket"));
        // The {} initialiser zero-fills sun_path, so copying just the path bytes leaves it
        // NUL-terminated; the path must fit in sun_path.
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        // Binding creates the socket file, and closing without listening leaves a file nobody
        // accepts on.
        QCOMPARE(::bind(stale, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
        ::close(stale);
        QFile lock(folder + QStringLiteral("/instance.lock"));
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write("999999999\n");
        lock.close();

        SingleInstance primary(folder);
        QCOMPARE(primary.claim(), SingleInstance::Role::primary);
        SingleInstance second(folder);
        QCOMPARE(second.claim(), SingleInstance::Role::secondary);
        // The new primary has replaced the leftover pid with its own.
        QCOMPARE(second.holderPid(), qint64(::getpid()));
        QSignalSpy received(&primary, &SingleInstance::messageReceived);
        QVERIFY(deliver(folder, InstanceMessage{}));
        QTRY_COMPARE(received.size(), 1);
    }

    void unusableFolderRunsUnguarded_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("group can read") << QStringLiteral("0750");
        QTest::newRow("others can write") << QStringLiteral("0703");
        QTest::newRow("symbolic link") << QStringLiteral("link");
        QTest::newRow("a file") << QStringLiteral("file");
        QTest::newRow("parent missing") << QStringLiteral("orphan");
        QTest::newRow("no runtime folder") << QStringLiteral("empty");
        // Changing a folder's owner to another user needs root, so that row exists only when
        // running as root.
        if (::getuid() == 0)
            QTest::newRow("another user's") << QStringLiteral("foreign");
    }

    void unusableFolderRunsUnguarded()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        QString folder = guardFolder(dir);
        const QByteArray path = QFile::encodeName(folder);
        // Mode rows are parsed base 8 and set with chmod after mkdir, since the mode given to
        // mkdir is reduced by the umask.
        if (kind.startsWith(QLatin1Char('0'))) {
            QCOMPARE(::mkdir(path.constData(), 0700), 0);
            QCOMPARE(::chmod(path.constData(), mode_t(kind.toUInt(nullptr, 8))), 0);
        } else if (kind == QLatin1String("link")) {
            const QByteArray target = QFile::encodeName(dir.path() + QStringLiteral("/private"));
            QCOMPARE(::mkdir(target.constData(), 0700), 0);
            // The link points to a folder of the right mode, so only the link itself makes the
            // path unusable.
            QCOMPARE(::symlink(target.constData(), path.constData()), 0);
        } else if (kind == QLatin1String("file")) {
            QFile file(folder);
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else if (kind == QLatin1String("orphan")) {
            // The parent folder does not exist, and claim does not get past that.
            folder = dir.path() + QStringLiteral("/missing/guard");
        } else if (kind == QLatin1String("empty")) {
            folder.clear();
        } else if (kind == QLatin1String("foreign")) {
            QCOMPARE(::mkdir(path.constData(), 0700), 0);
            QCOMPARE(::chown(path.constData(), 65534, 65534), 0);
        }

        SingleInstance guard(folder);
        QCOMPARE(guard.claim(), SingleInstance::Role::unguarded);
        // Unguarded means no holder pid and no socket created.
        QCOMPARE(guard.holderPid(), qint64(0));
        QVERIFY(!QFile::exists(guard.socketPath()));
        // A sender will not talk through such a folder either.
        QVERIFY(!guard.send(InstanceMessage{}, 100ms));
    }

    void unsendableMessageIsRefusedAtOnce()
    {
        Primary primary;
        QCOMPARE(primary.role, SingleInstance::Role::primary);
        SingleInstance client(primary.folder);
        // Starts from the longest acceptable callback and adds one query byte, taking it one byte
        // past the limit.
        InstanceMessage tooLong = InstanceMessage::decode(callbackLineOfSize(InstanceMessage::maxLineBytes)).value();
        tooLong.url.setQuery(tooLong.url.query() + QLatin1Char('a'));
        for (const InstanceMessage &message : {callback(QString()), callback(QStringLiteral("relative/path")), tooLong})
            QCOMPARE(client.deliver(message), SingleInstance::Delivery::unsendable);
        // The short wait runs events, so anything handed on would reach the spy.
        QTest::qWait(50);
        QCOMPARE(primary.received.size(), 0);
    }

    // Once quitting, the primary tells each launch so and hands nothing on: the app that would
    // handle it is being torn down.
    void quittingPrimaryTellsLaunchesSo()
    {
        Primary primary;
        QCOMPARE(primary.role, SingleInstance::Role::primary);
        // Set before any launch, so the primary answers with quitting instead of emitting
        // messageReceived.
        primary.guard.setQuitting();
        auto delivered = std::async(std::launch::async, [folder = primary.folder] {
            return SingleInstance(folder).deliver(InstanceMessage{});
        });
        // The same event loop as deliver(), waiting for a Delivery instead of a bool.
        while (delivered.wait_for(0s) != std::future_status::ready)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCOMPARE(delivered.get(), SingleInstance::Delivery::quitting);
        QTest::qWait(50);
        QCOMPARE(primary.received.size(), 0);
    }

    // A copy past its last word keeps the lock while the kernel tears it down (seconds on a loaded
    // machine), answering nothing: a launch waits for it and then leads. One that lives on is
    // waited for no longer than the bound.
    void aHolderOnItsWayOutIsWaitedFor()
    {
        const QString tool = qEnvironmentVariable("MURVANE_INSTANCE_CLAIM");
        // The helper is a separate program whose path comes from the environment; without it the
        // test fails outright.
        QVERIFY2(QFile::exists(tool), "MURVANE_INSTANCE_CLAIM does not name the helper");
        QTemporaryDir dir;
        const QString folder = guardFolder(dir);
        QProcess ending;
        ending.start(tool, {QStringLiteral("--end-slowly"), folder, QStringLiteral("1500")});
        QTRY_VERIFY(ending.canReadLine());
        // "held" is printed once the helper holds the lock.
        QCOMPARE(ending.readLine(), QByteArray("held\n"));
        const qint64 pid = ending.processId();
        // The launch is only made after the helper is seen as ending, so the secondary's check
        // observes that state.
        QTRY_VERIFY(ProcessEnding::isEnding(pid));

        SingleInstance launch(folder);
        QCOMPARE(launch.claim(), SingleInstance::Role::secondary);
        QCOMPARE(launch.holderPid(), pid);
        QVERIFY(launch.holderIsEnding());
        // Waits for that pid to end, at most 20 s, and then claims the lock.
        QCOMPARE(launch.claimOnceEnded(pid, std::chrono::steady_clock::now() + 20s), SingleInstance::Role::primary);
        QVERIFY(ending.waitForFinished(5000));

        // The new primary is alive: not ending, and a later launch waits only until its bound.
        SingleInstance later(folder);
        QCOMPARE(later.claim(), SingleInstance::Role::secondary);
        QVERIFY(!later.holderIsEnding());
        const auto began = std::chrono::steady_clock::now();
        // This process's pid never ends here, so the call waits out the 300 ms bound and stays
        // secondary; the next check shows it waited that long.
        QCOMPARE(later.claimOnceEnded(::getpid(), began + 300ms), SingleInstance::Role::secondary);
        QVERIFY(std::chrono::steady_clock::now() - began >= 300ms);
    }

    void endingIsReadFromTheProcessFiles_data()
    {
        QTest::addColumn<QByteArray>("stat");
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<bool>("ending");
        // Both pending-signal masks are all zero.
        const QByteArray quiet = "SigPnd:\t0000000000000000\nShdPnd:\t0000000000000000\n";
        QTest::newRow("running") << QByteArray("812 (murvane) S 1 812 812 0 -1 4194560 90 0 0") << quiet << false;
        QTest::newRow("zombie") << QByteArray("812 (murvane) Z 1 812 812 0 -1 4227084 90 0 0") << quiet << true;
        QTest::newRow("in its exit") << QByteArray("812 (murvane) R 1 812 812 0 -1 4194564 90 0 0") << quiet << true;
        QTest::newRow("killed, not yet run") << QByteArray("812 (murvane) S 1 812 812 0 -1 4194560 90 0 0")
                                             << QByteArray("SigPnd:\t0000000000000100\nShdPnd:\t0000000000000000\n") << true;
        QTest::newRow("killed by another") << QByteArray("812 (murvane) D 1 812 812 0 -1 4194560 90 0 0")
                                           << QByteArray("SigPnd:\t0000000000000000\nShdPnd:\t0000000000000100\n") << true;
        // A mask with only other bits set counts as not ending.
        QTest::newRow("other signals pending") << QByteArray("812 (murvane) S 1 812 812 0 -1 4194560 90 0 0")
                                               << QByteArray("SigPnd:\t0000000000004000\nShdPnd:\t0000000000000002\n") << false;
        // A name in parentheses can itself look like ") Z (", so the state must be read after the
        // last closing parenthesis, where it is S.
        QTest::newRow("a name that looks like a state") << QByteArray("812 (a) Z (b) S 1 812 812 0 -1 4194560 90")
                                                        << quiet << false;
        // A stat line ending right after the state counts as not ending, even with Z.
        QTest::newRow("cut short") << QByteArray("812 (murvane) Z") << quiet << false;
        QTest::newRow("empty") << QByteArray() << QByteArray() << false;
    }

    void endingIsReadFromTheProcessFiles()
    {
        QFETCH(QByteArray, stat);
        QFETCH(QByteArray, status);
        QFETCH(bool, ending);
        // This overload parses the given texts, so the rows need no real process.
        QCOMPARE(ProcessEnding::isEnding(stat, status), ending);
    }

    // A callback carries a sign-in code: neither a delivered nor a refused one reaches the log.
    void logLinesNeverCarryTheCallback()
    {
        Primary primary;
        QCOMPARE(primary.role, SingleInstance::Role::primary);
        // Cleared after the primary's setup, so only what the two connections log is counted.
        m_log->clear();

        QVERIFY(deliver(primary.folder, callback(QStringLiteral("murvane://auth/callback?code=s3cr3t-code"))));
        // The blank and extra text after the URL make this line invalid, though it still carries
        // the code.
        const auto refused = writeRaw(primary.guard.socketPath(), "callback murvane://auth/callback?code=s3cr3t-code trailing\n");
        QVERIFY(refused);
        QTRY_COMPARE(refused->state(), QLocalSocket::UnconnectedState);

        QTRY_COMPARE(primary.received.size(), 1);
        const auto entries = m_log->entries();
        // Exactly two entries result from the two connections.
        QCOMPARE(entries.size(), 2);
        for (const auto &entry : entries)
            QVERIFY2(!entry.message.contains(QLatin1String("s3cr3t")), qPrintable(entry.message));
    }

    void defaultFolderIsInTheRuntimeFolder()
    {
        QTemporaryDir runtime;
        const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        const QString folder = SingleInstance::defaultFolder();
        // Restored before comparing, since a failing QCOMPARE returns from the test and would
        // leave the variable changed.
        qputenv("XDG_RUNTIME_DIR", saved);
        QCOMPARE(folder, runtime.path() + QStringLiteral("/murvane"));
    }

    // Two processes claim at the same moment: exactly one leads and the other hands its message over.
    void racingProcessesElectOnePrimary()
    {
        const QString tool = qEnvironmentVariable("MURVANE_INSTANCE_CLAIM");
        QVERIFY2(QFile::exists(tool), "MURVANE_INSTANCE_CLAIM does not name the helper");
        QTemporaryDir dir;

        // Fifteen rounds give the race repeated chances; all use the same folder, which the
        // previous round's helpers leave behind.
        for (int round = 0; round < 15; ++round) {
            QProcess processes[2];
            for (QProcess &process : processes) {
                process.start(tool, {guardFolder(dir)});
                // Each helper prints ready and then waits to read go, so both claim at close to
                // the same moment.
                QVERIFY(process.waitForStarted(5000));
            }
            for (QProcess &process : processes) {
                QTRY_VERIFY(process.canReadLine());
                QCOMPARE(process.readLine(), QByteArray("ready\n"));
            }
            for (QProcess &process : processes)
                process.write("go\n");

            QProcess *primary = nullptr;
            QProcess *secondary = nullptr;
            qint64 holderSeen = -1;
            for (QProcess &process : processes) {
                QTRY_VERIFY(process.canReadLine());
                const QByteArray role = process.readLine().trimmed();
                if (role == "primary") {
                    QVERIFY2(!primary, "two primaries");
                    primary = &process;
                } else {
                    QVERIFY2(role.startsWith("secondary "), role.constData());
                    QVERIFY2(!secondary, "two secondaries");
                    secondary = &process;
                    // The line is "secondary " and the pid it saw; sliced(10) skips those ten
                    // characters.
                    holderSeen = role.sliced(10).toLongLong();
                }
            }
            QVERIFY(primary && secondary);
            // 0 when it looked between the primary's lock and its writing the pid.
            QVERIFY(holderSeen == primary->processId() || holderSeen == 0);
            QTRY_VERIFY(secondary->canReadLine());
            QCOMPARE(secondary->readLine(), QByteArray("sent\n"));
            QTRY_VERIFY(primary->canReadLine());
            QCOMPARE(primary->readLine(), QByteArray("received open\n"));

            // Closing the primary's input lets it finish; the secondary is expected to exit on its
            // own.
            primary->closeWriteChannel();
            for (QProcess &process : processes) {
                // A process that has already finished passes without waiting.
                QVERIFY(process.state() == QProcess::NotRunning || process.waitForFinished(5000));
                QCOMPARE(process.exitStatus(), QProcess::NormalExit);
                QCOMPARE(process.exitCode(), 0);
            }
        }
    }
};

QTEST_MAIN(SingleInstanceTest)
#include "SingleInstanceTest.moc"
