#pragma once
// Reveals a file through the desktop's file manager (org.freedesktop.FileManager1.ShowItems on
// the session bus); where no file manager answers, opens the file's folder instead.

#include "Platform/FileRevealing.h"

#include <QObject>

namespace murvane {

class FileManagerRevealer final : public QObject, public FileRevealing {
    Q_OBJECT

public:
    explicit FileManagerRevealer(QObject *parent = nullptr);
    void reveal(const QString &filePath) override;

private:
    void openFolder(const QString &filePath);
};

} // namespace murvane
