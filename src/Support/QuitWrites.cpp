#include "Support/QuitWrites.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <unistd.h>

namespace murvane::QuitWrites {

namespace {

struct Entry {
    QPointer<QObject> owner;
    QString file;
    std::function<void()> writeAgain;
    std::function<void()> writeAgainOffMain;
};

struct Registry {
    std::mutex mutex; // for runOffMainThread, which reads the list from another thread
    std::vector<Entry> entries;
    bool connected = false;
    QPointer<QObject> byTheQuit;
};

Registry &registry()
{
    static Registry instance;
    return instance;
}

// Set once the last tries run off the main thread: the stores are theirs from then on.
std::atomic<bool> triesOffMain{false};

} // namespace

void add(QObject *owner, const QString &file, std::function<void()> writeAgain,
         std::function<void()> writeAgainOffMain)
{
    Registry &all = registry();
    {
        std::lock_guard lock(all.mutex);
        std::erase_if(all.entries, [](const Entry &entry) { return !entry.owner; });
        all.entries.push_back({owner, file, std::move(writeAgain), std::move(writeAgainOffMain)});
    }
    if (all.connected)
        return;
    if (QCoreApplication *app = QCoreApplication::instance()) {
        all.connected = true;
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] {
            if (!registry().byTheQuit)
                run();
        });
    }
}

void run()
{
    // A last try may make a store, or drop one: the list is walked by index.
    Registry &all = registry();
    for (std::size_t i = 0;; ++i) {
        std::function<void()> writeAgain;
        {
            std::lock_guard lock(all.mutex);
            if (i >= all.entries.size())
                break;
            if (all.entries[i].owner)
                writeAgain = all.entries[i].writeAgain;
        }
        if (writeAgain)
            writeAgain();
    }
}

QStringList runOffMainThread(QDeadlineTimer deadline)
{
    struct Progress {
        std::mutex mutex;
        std::condition_variable done;
        QStringList running;
    };
    keepFromMainThread();
    std::vector<Entry> entries;
    {
        Registry &all = registry();
        std::lock_guard lock(all.mutex);
        entries = all.entries;
    }
    auto progress = std::make_shared<Progress>();
    for (const Entry &entry : entries) {
        if (!entry.owner)
            continue;
        {
            std::lock_guard lock(progress->mutex);
            progress->running.append(entry.file);
        }
        // The process ends without waiting for one held up: what it holds is its own.
        std::thread([progress, entry] {
            entry.writeAgainOffMain();
            std::lock_guard lock(progress->mutex);
            progress->running.removeOne(entry.file);
            progress->done.notify_all();
        }).detach();
    }
    std::unique_lock lock(progress->mutex);
    progress->done.wait_until(lock, deadline.deadline<std::chrono::steady_clock>(),
                              [&progress] { return progress->running.isEmpty(); });
    return progress->running;
}

void runByTheQuit(QObject *quit)
{
    registry().byTheQuit = quit;
}

void keepFromMainThread()
{
    triesOffMain.store(true);
}

std::unique_lock<std::mutex> StoreLock::change()
{
    std::unique_lock lock(m_mutex);
    if (triesOffMain.load()) {
        // A change begun before the tries took the stores is finished (they wait for it); this
        // one would be made beside them, and lost with the process anyway.
        lock.unlock();
        for (;;)
            ::pause();
    }
    return lock;
}

std::unique_lock<std::mutex> StoreLock::read()
{
    return std::unique_lock(m_mutex);
}

} // namespace murvane::QuitWrites
