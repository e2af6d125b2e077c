#pragma once
// A small disk for the tests of a full disk: a 1 MiB tmpfs over a folder (the temporary home),
// filled and freed at will. It lives in a mount namespace of the test process's own (and a user
// namespace when not root), entered before any thread starts so that every thread, and every
// program the test starts, sees the same disk.

#include <QString>

namespace murvane::test {

// Call first thing in main(): a namespace unshared later holds the calling thread alone. Why no
// private mount namespace could be had; empty when it could.
QString enterPrivateMountNamespace();

class SmallDisk final {
public:
    explicit SmallDisk(QString folder);
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool isMounted() const { return m_mounted; }

    // Writes until the disk refuses with ENOSPC.
    bool fill();
    void free();
    // Gives back `bytes` of a full disk.
    bool release(qint64 bytes);

private:
    const QString m_folder;
    const QString m_filler;
    bool m_mounted = false;
};

} // namespace murvane::test
