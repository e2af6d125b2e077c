// What reading the keyring costs in memory for good: one item read again and again through the
// app's Secret Service store, on a worker thread without a GLib loop as the app reads it, and the
// anonymous memory before and after (freed memory given back first). A plain executable, run inside
// scripts/desktop-session (a session bus with an unlocked keyring): bench_keyring_reads [reads]

#include "Platform/Secret/SecretServiceKeychainStore.h"
#include "Support/KeychainStore.h"

#include "ProcessMemory.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <thread>

using namespace murvane;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int reads = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    if (!qEnvironmentVariableIsSet("MURVANE_TEST_SECRET_SERVICE")) {
        std::fprintf(stderr, "run inside scripts/desktop-session (a session bus with an unlocked keyring)\n");
        return 2;
    }
    SecretServiceKeychainStore store;
    const QString account = QStringLiteral("bench-keyring-reads");
    if (!store.set("bench-secret", KeychainAccounts::service, account)) {
        std::fprintf(stderr, "the keyring did not take the item\n");
        return 2;
    }
    // get() as a take reads its key, peek() as the status reads it.
    const auto readMany = [&](int count, bool peek) {
        std::thread([&] {
            for (int i = 0; i < count; ++i)
                (void)(peek ? store.peek(KeychainAccounts::service, account) : store.get(KeychainAccounts::service, account));
        }).join();
        malloc_trim(0);
    };
    for (const bool peek : {false, true}) {
        readMany(20, peek); // the service's proxy and session, made once
        const long before = bench::rssSplit().anonymous;
        readMany(reads, peek);
        const long after = bench::rssSplit().anonymous;
        std::printf("%d keyring %s: anonymous %+ld KiB, %.2f KiB per read\n", reads, peek ? "peeks" : "reads",
                    after - before, double(after - before) / reads);
    }
    (void)store.remove(KeychainAccounts::service, account);
    return 0;
}
