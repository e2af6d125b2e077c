#pragma once
// Reads the text of another application's focused text field through the accessibility bus.

#include <QString>

#include <optional>

namespace murvane {

class FocusedTextReader {
public:
    virtual ~FocusedTextReader() = default;

    // Main thread. None when the application has no focused text element, the element holds no
    // text, or it is a password field.
    virtual std::optional<QString> focusedText(qint64 pid) = 0;
};

} // namespace murvane
