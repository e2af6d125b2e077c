#pragma once
// Reads another application's focused text field over AT-SPI2. Focus is tracked from
// "object:state-changed:focused" events (never by walking the accessibility tree); reads time out
// quickly; password fields always read as none.
// libatspi runs on a thread of its own with its own GLib main context, so its blocking calls
// never re-enter the Qt event loop of the caller.

#include "Platform/FocusedTextReader.h"

#include <chrono>
#include <memory>

namespace murvane {

class AtSpiFocusedTextReader final : public FocusedTextReader {
public:
    // The D-Bus time-out of each accessibility call; a whole read waits at most twice this.
    explicit AtSpiFocusedTextReader(std::chrono::milliseconds callTimeout = std::chrono::milliseconds(500));
    ~AtSpiFocusedTextReader() override;
    AtSpiFocusedTextReader(const AtSpiFocusedTextReader &) = delete;
    AtSpiFocusedTextReader &operator=(const AtSpiFocusedTextReader &) = delete;

    // Whether the accessibility bus was reached and focus events are being followed.
    bool isListening() const;

    std::optional<QString> focusedText(qint64 pid) override;

private:
    struct Worker;
    std::shared_ptr<Worker> m_worker;
    const std::chrono::milliseconds m_callTimeout;
};

} // namespace murvane
