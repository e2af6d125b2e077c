#include "Support/QuitGate.h"

#include <thread>

namespace murvane {

QuitGate &QuitGate::shared()
{
    static QuitGate gate;
    return gate;
}

bool QuitGate::begin(std::chrono::milliseconds wait)
{
    markBegun();
    const auto until = std::chrono::steady_clock::now() + wait;
    // A chord takes a moment to post: spinning with a short sleep costs nothing while none is.
    while (m_underWay.load() > 0) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

} // namespace murvane
