#pragma once
// Reads another application's focused text field over AT-SPI2. Focus is tracked from
// "object:state-changed:focused" events; an application with no focus event seen yet (its field
// was focused before we started, or before the accessibility bus was switched on) is asked for
// its active window's focused element instead. Reads time out quickly; password fields always
// read as none. Once the bus goes away, nothing it told stands: reads are none and no field is a
// password field.
// libatspi keeps process-wide state bound to one GLib main context, so all of it runs on one
// thread for the whole process, shared by every reader: its blocking calls (reaching the bus at
// start-up included) never hold up or re-enter the Qt event loop of the caller, and a reader
// going away leaves nothing on that thread pointing at it. Create and ask a reader on one
// thread, the main thread.

#include "Platform/FocusedTextReader.h"
#include "Support/PostBox.h"

#include <QObject>

#include <chrono>
#include <memory>

namespace murvane {

class AtSpiFocusedTextReader final : public FocusedTextReader {
public:
    // The D-Bus time-out of each accessibility call (set by the first reader of the process); a
    // whole read is answered within twice this.
    explicit AtSpiFocusedTextReader(std::chrono::milliseconds callTimeout = std::chrono::milliseconds(500));
    ~AtSpiFocusedTextReader() override;
    AtSpiFocusedTextReader(const AtSpiFocusedTextReader &) = delete;
    AtSpiFocusedTextReader &operator=(const AtSpiFocusedTextReader &) = delete;

    // Whether the accessibility bus was reached and focus events are being followed (false until
    // the accessibility thread has started, and for good once the bus went away).
    bool isListening() const;

    void focusedText(qint64 pid, QObject *context, Answer done) override;
    bool isPasswordFocused(qint64 pid) const override;

private:
    struct Worker;
    struct Request;
    Worker *const m_worker; // the process's one accessibility thread
    const std::chrono::milliseconds m_callTimeout;
    // On the creating thread: answers hop back through it.
    const std::unique_ptr<QObject> m_relay;
    // Lets the accessibility thread post to the relay only while it exists.
    const std::shared_ptr<PostBox> m_link;
};

} // namespace murvane
