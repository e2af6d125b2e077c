#pragma once
// Who holds the keyboard on the fake desktop. The fake keyring's prompt grabs it while it is up,
// whichever window is the active one, as the real prompter does; once answered its window goes at
// once, or, with `promptLingers`, only at promptGoes() (the real one goes a moment after the
// keyring has the answer). The test may make another program hold the keyboard.

#include "Platform/KeyboardHolding.h"
#include "Platform/RunningApplication.h"

#include <QPointer>
#include <QTimer>

#include <memory>

namespace murvane::test {

class FakeKeyboardHolders final : public KeyboardHolding {
public:
    explicit FakeKeyboardHolders(RunningApplication promptWindow);

    KeyboardHolders holders(const PromptTest &isPrompt) override;
    void whenPromptsGone(const PromptTest &isPrompt, std::chrono::milliseconds bound,
                         std::function<void(KeyboardHolders)> done) override;

    // The keyring's prompt comes up, or is answered.
    void promptUp();
    void promptAnswered();
    // A lingering answered prompt's window goes.
    void promptGoes();
    bool isPromptShown() const { return m_promptShown; }
    // A paste waits for the prompt's window to go.
    bool isWaiting() const { return bool(m_waitDone); }

    bool promptLingers = false;
    bool otherGrab = false; // another program (a shell's dialog, a menu) holds the keyboard
    std::function<void()> onPromptGone;

private:
    void finishWait();

    const RunningApplication m_promptWindow;
    bool m_promptShown = false;
    PromptTest m_waitTest;
    std::function<void(KeyboardHolders)> m_waitDone;
    std::unique_ptr<QTimer> m_bound;
};

} // namespace murvane::test
