/*
 * Two separate one-shot signals, each a flag under its own mutex with its own condition variable:
 * the marking calls set state under the lock and notify after releasing it, and each wait rechecks
 * its flags after every wake. A mark made before a wait begins is therefore seen at once.
 * Readiness and the stream's end share no lock, so they are decided independently.
 */
#include "Transcription/LiveStreamWaits.h"

#include <algorithm>

namespace murvane {

void LiveStreamWaits::markReady()
{
    {
        std::lock_guard lock(m_readyMutex);
        m_isReady = true;
    }
    m_readyChanged.notify_all();
}

void LiveStreamWaits::markFailed(const QString &reason)
{
    {
        std::lock_guard lock(m_readyMutex);
        m_error = reason;
        // Readiness is set as well so that a later markFailedIfNotReady returns early and the
        // first failure reason is kept.
        m_isReady = true;
    }
    m_readyChanged.notify_all();
}

void LiveStreamWaits::markFailedIfNotReady(const QString &reason)
{
    {
        std::lock_guard lock(m_readyMutex);
        if (m_isReady)
            return;
        m_error = reason;
        m_isReady = true;
    }
    m_readyChanged.notify_all();
}

LiveStreamWaits::ConnectOutcome LiveStreamWaits::waitForReady(Duration timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(m_readyMutex);
    while (!m_isReady && !m_error) {
        if (m_readyChanged.wait_until(lock, deadline) == std::cv_status::timeout)
            break;
    }
    // The error is checked before readiness because markFailed sets both flags, and failed must
    // win over ready.
    if (m_error)
        return {ConnectOutcome::Kind::failed, *m_error};
    if (m_isReady)
        return {ConnectOutcome::Kind::ready, {}};
    return {ConnectOutcome::Kind::timedOut, {}};
}

void LiveStreamWaits::markDone()
{
    {
        std::lock_guard lock(m_doneMutex);
        m_isDone = true;
    }
    m_doneChanged.notify_all();
}

bool LiveStreamWaits::isDone() const
{
    std::lock_guard lock(m_doneMutex);
    return m_isDone;
}

LiveStreamWaits::FinishOutcome LiveStreamWaits::waitForEnd(Duration quietPeriod, Duration hardLimit,
                                                           const std::function<qsizetype()> &currentLength)
{
    using Clock = std::chrono::steady_clock;
    std::unique_lock lock(m_doneMutex);
    const auto hardDeadline = Clock::now() + hardLimit;
    // Example with a 2 s quiet period and a 5 s hard limit: polls come at 2 s, then 4 s, then
    // clamped to 5 s, where text that is still growing returns hardLimit.
    auto quietDeadline = std::min(Clock::now() + quietPeriod, hardDeadline);
    qsizetype lastLength = currentLength();
    for (;;) {
        if (m_isDone)
            return {FinishOutcome::Kind::ended, lastLength};
        if (m_doneChanged.wait_until(lock, quietDeadline) == std::cv_status::no_timeout)
            continue; // woken: look at the flag again, same deadline
        const qsizetype length = currentLength();
        // An equal length counts as a stall, so one quiet period with no new text ends the wait.
        if (length <= lastLength)
            return {FinishOutcome::Kind::stalled, length};
        const auto now = Clock::now();
        if (now >= hardDeadline)
            return {FinishOutcome::Kind::hardLimit, length};
        quietDeadline = std::min(now + quietPeriod, hardDeadline);
        lastLength = length;
    }
}

} // namespace murvane
