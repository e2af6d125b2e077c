#pragma once
// Reveals a file through the desktop's file manager (org.freedesktop.FileManager1.ShowItems on
// the session bus); where no file manager answers, opens the file's folder instead.

#include "Platform/FileRevealing.h"

#include <QObject>

namespace murvane {

class FileManagerRevealer final : public FileRevealing {
public:
    void reveal(const QString &filePath) override;

private:
    static void openFolder(const QString &filePath);

    // Replies arriving after the revealer is gone are dropped with it.
    QObject m_context;
};

} // namespace murvane
