#pragma once
// Puts a finished text at the user's cursor, whatever application is in front.

#include <QString>

namespace murvane {

class TextPasting {
public:
    virtual ~TextPasting() = default;

    // Any thread. False when the text was refused (an empty text); true once it is queued.
    virtual bool paste(const QString &text) = 0;
};

} // namespace murvane
