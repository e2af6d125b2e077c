/*
 * Answers who holds the keyboard from two flags, the prompt being up and otherGrab, and runs at
 * most one pending wait for the prompt to go. A single-shot timer ends that wait at the bound, or
 * on the next event-loop turn once promptGoes clears the flag. finishWait then hands the callback
 * the holders as seen at that moment.
 */
#include "testlib/FakeKeyboardHolders.h"

namespace murvane::test {

FakeKeyboardHolders::FakeKeyboardHolders(RunningApplication promptWindow) : m_promptWindow(std::move(promptWindow)) {}

KeyboardHolders FakeKeyboardHolders::holders(const PromptTest &isPrompt)
{
    KeyboardHolders held;
    // The prompt only counts as shown when the caller's test matches the fake prompt window, but
    // it grabs the keyboard whether or not the test matches.
    held.promptShown = m_promptShown && isPrompt && isPrompt(m_promptWindow.identifier, m_promptWindow.name);
    held.grabbed = m_promptShown || otherGrab;
    return held;
}

void FakeKeyboardHolders::whenPromptsGone(const PromptTest &isPrompt, std::chrono::milliseconds bound,
                                          std::function<void(KeyboardHolders)> done)
{
    // A second wait ends the pending one first, so its callback still fires and is not lost.
    if (m_waitDone)
        finishWait();
    m_waitTest = isPrompt;
    m_waitDone = std::move(done);
    if (!m_bound) {
        m_bound = std::make_unique<QTimer>();
        m_bound->setSingleShot(true);
        QObject::connect(m_bound.get(), &QTimer::timeout, m_bound.get(), [this] { finishWait(); });
    }
    // With no prompt up, the timer starts at zero: done runs on the next turn and never inside
    // this call.
    m_bound->start(holders(isPrompt).promptShown ? bound : std::chrono::milliseconds(0));
}

void FakeKeyboardHolders::promptUp()
{
    m_promptShown = true;
}

void FakeKeyboardHolders::promptAnswered()
{
    if (!promptLingers)
        promptGoes();
}

void FakeKeyboardHolders::promptGoes()
{
    if (!std::exchange(m_promptShown, false))
        return;
    if (onPromptGone)
        onPromptGone();
    if (m_waitDone)
        m_bound->start(0);
}

void FakeKeyboardHolders::finishWait()
{
    m_bound->stop();
    // Both are taken out before the call, so done may start a new wait from inside itself.
    auto done = std::exchange(m_waitDone, nullptr);
    const PromptTest test = std::exchange(m_waitTest, nullptr);
    if (done)
        done(holders(test));
}

} // namespace murvane::test
