#pragma once
// What a user's machine can leave where a store keeps its file, for the store tests: things in
// the file's place that must not be read (and so never replaced), and things that make a write
// fail until they are taken away.

#include <QString>

#include <optional>

namespace murvane::test {

enum class UnreadableFile {
    fifo,          // reading would block for ever
    linkToDevZero, // reading would never end
    tooLarge,      // 50 MB (sparse)
    folder,
    noPermission, // mode 0200: writable, not readable
};

enum class WriteBlocker {
    folderIsAFile,   // the file's folder cannot be created
    danglingLink,    // a link into a folder that does not exist
    folderInPlace,   // an empty folder where the file should be
    readOnlyFolder,  // mode 0500
    readOnlyFile,    // mode 0400
};

// Adds one row per kind to a data table, with a column "kind" (int).
void addUnreadableFileRows();
void addWriteBlockerRows();

// The current row's kind. Nothing for a row that relies on permission bits while the test runs as
// root, which reads and writes whatever they say: skip it with `rootSkipReason`.
std::optional<UnreadableFile> unreadableFileRow();
std::optional<WriteBlocker> writeBlockerRow();
inline constexpr char rootSkipReason[] = "root reads and writes whatever the permission bits say";

// Each puts the thing at `path`, creating its folder; false when that failed.
[[nodiscard]] bool plant(UnreadableFile kind, const QString &path);
// True while the planted thing is at `path` unchanged.
[[nodiscard]] bool isIntact(UnreadableFile kind, const QString &path);

[[nodiscard]] bool plant(WriteBlocker kind, const QString &path);
// Takes the blocker away, so the next write can succeed.
[[nodiscard]] bool remove(WriteBlocker kind, const QString &path);

} // namespace murvane::test
