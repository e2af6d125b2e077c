#pragma once
// Showing a file to the user in the desktop's file manager ("Show log file").

#include <QString>

namespace murvane {

class FileRevealing {
public:
    virtual ~FileRevealing() = default;
    // Selects the file in a file manager, or opens its folder where none can select; returns at
    // once. The file need not exist yet.
    virtual void reveal(const QString &filePath) = 0;
};

} // namespace murvane
