#pragma once
// Posts the paste chord through XTest: Ctrl+V, or Ctrl+Shift+V when the target window belongs to
// a terminal. Modifiers the user still holds are released around the chord and pressed again.
// Our events come from the "Virtual core XTEST keyboard" device, which the key monitor ignores.
// Under XWayland that device is given the user's layout when the poster is made and each time the
// layout or group changes (XKB tells), so no chord waits for the copy.

#include "Platform/PasteKeyPosting.h"
#include "Platform/X11/XTestPostedKeys.h"

#include <QSocketNotifier>
#include <QString>

#include <memory>
#include <optional>

struct _XDisplay;

namespace murvane {

class X11PasteKeyPoster final : public PasteKeyPosting {
public:
    // Opens its own connection to $DISPLAY (or `displayName`).
    explicit X11PasteKeyPoster(const QString &displayName = {},
                               std::shared_ptr<XTestPostedKeys> posted = std::make_shared<XTestPostedKeys>());
    ~X11PasteKeyPoster() override;
    X11PasteKeyPoster(const X11PasteKeyPoster &) = delete;
    X11PasteKeyPoster &operator=(const X11PasteKeyPoster &) = delete;

    // True when the display is open and offers the XTest extension.
    bool canPostEvents() const { return m_hasXTest; }
    // The same asked of a display without making a poster (which sets XTest's layout up).
    static bool displayOffersXTest(const QString &displayName = {});
    // The X keycode that gives the named symbol ("v", "Control_L") in the layout of the user's
    // keyboard (X11Keymap): under XWayland the compositor's, whatever key XTest sent last.
    std::optional<int> keycodeInLayout(const char *keysymName) const;
    // Whether an X11 window has the keyboard focus; in a Wayland session none has while a Wayland
    // window has it (the compositor then clears XWayland's active window and focus).
    bool hasFocusedWindow() const;
    PasteRoute route() override;
    PasteboardSelection pasteSelection() override;
    bool postPasteChord() override;
    std::optional<quint64> chordTarget() const override { return m_chordTarget; }

    // Decided by the window's WM_CLASS instance or class name.
    enum class Chord { controlV, controlShiftV, shiftInsert };
    static Chord chordForClass(const QString &instanceName, const QString &className);

private:
    Chord chordForFocusedWindow() const;
    // Under XWayland: copies the user's layout now and follows its changes.
    void watchLayout();
    // Reads the events queued on the connection; copies the layout when one tells of a change.
    void takeEvents();

    _XDisplay *m_display = nullptr;
    bool m_hasXTest = false;
    const std::shared_ptr<XTestPostedKeys> m_posted;
    std::optional<quint64> m_chordTarget;
    std::optional<int> m_layoutEvent; // XKB's event code, while the user's layout is watched
    std::unique_ptr<QSocketNotifier> m_events;
};

} // namespace murvane
