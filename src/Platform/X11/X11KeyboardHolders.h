#pragma once
// What holds the keyboard on an X display, read over an xcb connection of its own.
// A grab is seen as another client's grab attempt sees it: ours, on the window that has the
// focus and given back in the very next request, answers AlreadyGrabbed (or Frozen) while
// someone holds one. On that window the server sends XInput2 clients (GTK 3 and 4) no focus
// events at all, and core clients (Qt) FocusOut and FocusIn of grab mode on their own window,
// which Qt lets pass; a grab on any other window tells GTK its window lost the focus. Password prompts are the
// mapped client windows (_NET_CLIENT_LIST, else the root's children) of a prompt's WM_CLASS.

#include "Platform/KeyboardHolding.h"

#include <QByteArray>

#include <memory>
#include <vector>

class QSocketNotifier;
class QTimer;
struct xcb_connection_t;

namespace murvane {

class X11KeyboardHolders final : public KeyboardHolding {
public:
    explicit X11KeyboardHolders(const QByteArray &displayName = {});
    ~X11KeyboardHolders() override;
    X11KeyboardHolders(const X11KeyboardHolders &) = delete;
    X11KeyboardHolders &operator=(const X11KeyboardHolders &) = delete;

    bool isAvailable() const { return m_connection != nullptr; }

    KeyboardHolders holders(const PromptTest &isPrompt) override;
    void whenPromptsGone(const PromptTest &isPrompt, std::chrono::milliseconds bound,
                         std::function<void(KeyboardHolders)> done) override;

private:
    using WindowId = unsigned int;
    // Holders now, and the prompt windows mapped.
    KeyboardHolders read(const PromptTest &isPrompt, std::vector<WindowId> *prompts);
    bool keyboardGrabbed(WindowId focus);
    void watch(const std::vector<WindowId> &windows);
    void takeEvents();
    void finishWait();

    xcb_connection_t *m_connection = nullptr;
    WindowId m_root = 0;
    unsigned int m_clientListAtom = 0;
    std::unique_ptr<QSocketNotifier> m_events;
    std::unique_ptr<QTimer> m_bound;
    std::vector<WindowId> m_watched;
    PromptTest m_waitTest;
    std::function<void(KeyboardHolders)> m_waitDone;
};

} // namespace murvane
