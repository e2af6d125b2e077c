#include "Support/QuitWrites.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>

#include <vector>

namespace murvane::QuitWrites {

namespace {

struct Entry {
    QPointer<QObject> owner;
    std::function<void()> writeAgain;
};

struct Registry {
    std::vector<Entry> entries;
    bool connected = false;
    QPointer<QObject> byTheQuit;
};

Registry &registry()
{
    static Registry instance;
    return instance;
}

} // namespace

void add(QObject *owner, std::function<void()> writeAgain)
{
    Registry &all = registry();
    std::erase_if(all.entries, [](const Entry &entry) { return !entry.owner; });
    all.entries.push_back({owner, std::move(writeAgain)});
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
    std::vector<Entry> &entries = registry().entries;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].owner) {
            const std::function<void()> writeAgain = entries[i].writeAgain;
            writeAgain();
        }
    }
}

void runByTheQuit(QObject *quit)
{
    registry().byTheQuit = quit;
}

} // namespace murvane::QuitWrites
