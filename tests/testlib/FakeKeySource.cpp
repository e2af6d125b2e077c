/*
 * Keeps the first accepted key handler and forwards sent events to it.
 */
#include "testlib/FakeKeySource.h"

namespace murvane::test {

bool FakeKeySource::start(Handler handler)
{
    ++startCalls;
    // Later starts succeed without replacing that handler.
    if (m_handler)
        return true;
    if (failsToStart)
        return false;
    m_handler = std::move(handler);
    return true;
}

void FakeKeySource::send(const KeyEvent &event) const
{
    if (m_handler)
        m_handler(event);
}

} // namespace murvane::test
