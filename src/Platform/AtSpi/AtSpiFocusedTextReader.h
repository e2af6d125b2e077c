#pragma once
// Reads another application's focused text field over AT-SPI2. Focus is tracked from
// "object:state-changed:focused" events (never by walking the accessibility tree); reads time out
// quickly; password fields always read as none.
// libatspi runs on a thread of its own with its own GLib main context, so its blocking calls
// (reaching the bus at start-up included) never hold up or re-enter the Qt event loop of the
// caller. Create and ask it on one thread, the main thread.

#include "Platform/FocusedTextReader.h"

#include <QObject>

#include <chrono>
#include <memory>

namespace murvane {

class AtSpiFocusedTextReader final : public FocusedTextReader {
public:
    // The D-Bus time-out of each accessibility call; a whole read is answered within twice this.
    explicit AtSpiFocusedTextReader(std::chrono::milliseconds callTimeout = std::chrono::milliseconds(500));
    ~AtSpiFocusedTextReader() override;
    AtSpiFocusedTextReader(const AtSpiFocusedTextReader &) = delete;
    AtSpiFocusedTextReader &operator=(const AtSpiFocusedTextReader &) = delete;

    // Whether the accessibility bus was reached and focus events are being followed (false until
    // the worker has started).
    bool isListening() const;

    void focusedText(qint64 pid, QObject *context, Answer done) override;

private:
    struct Worker;
    struct Request;
    std::shared_ptr<Worker> m_worker;
    const std::chrono::milliseconds m_callTimeout;
    // On the creating thread: answers hop back through it, as it outlives the worker thread.
    const std::unique_ptr<QObject> m_relay;
};

} // namespace murvane
