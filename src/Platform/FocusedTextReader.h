#pragma once
// Reads the text of another application's focused text field through the accessibility bus.
// The bus may be slow to answer, so the answer comes later, never from inside the call.

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace murvane {

class FocusedTextReader {
public:
    using Answer = std::function<void(std::optional<QString>)>;

    virtual ~FocusedTextReader() = default;

    // Call on the thread of `context`; `done` runs there once, in a later turn of its event loop,
    // and not at all when `context` is gone by then. None when the application has no focused
    // text element, the element holds no text, it is a password field, or the read took too long.
    virtual void focusedText(qint64 pid, QObject *context, Answer done) = 0;

    // At once, any thread: whether the element of the application `pid` that last gained focus is
    // a password field, as far as the focus events told (false when they told nothing).
    virtual bool isPasswordFocused(qint64 pid) const
    {
        (void)pid;
        return false;
    }
};

} // namespace murvane
