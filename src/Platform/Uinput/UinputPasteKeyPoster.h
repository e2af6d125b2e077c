#pragma once
// Posts Ctrl+V through a uinput virtual keyboard, for sessions where XTest cannot reach the
// focused window (Wayland). Every key can be posted, so the chord follows the user's layout. The
// device is created once and kept: a new device takes a moment before the compositor listens to
// it. The key monitor ignores it by its name (ownVirtualKeyboardName).

#include "Platform/PasteKeyPosting.h"

#include <QString>

#include <functional>
#include <optional>

struct libevdev_uinput;

namespace murvane {

// The evdev codes the chord is made of. The compositor reads a virtual keyboard's keys through the
// user's layout, so these are the keys that give Control and "v" there, not where a QWERTY keyboard
// has them (on Dvorak "v" sits on the QWERTY full stop).
struct UinputChordKeys {
    unsigned int control;
    unsigned int v;
    bool operator==(const UinputChordKeys &) const = default;
};

class UinputPasteKeyPoster final : public PasteKeyPosting {
public:
    // Reads the active layout for each chord; none when it cannot be read.
    using ChordKeysSource = std::function<std::optional<UinputChordKeys>()>;

    // A QWERTY keyboard's keys: all there is to go by when the layout cannot be read.
    static UinputChordKeys qwertyChordKeys();

    explicit UinputPasteKeyPoster(const QString &uinputPath = QStringLiteral("/dev/uinput"),
                                  ChordKeysSource layout = {});
    ~UinputPasteKeyPoster() override;
    UinputPasteKeyPoster(const UinputPasteKeyPoster &) = delete;
    UinputPasteKeyPoster &operator=(const UinputPasteKeyPoster &) = delete;

    // Whether the uinput device node can be opened for writing by this user.
    static bool isWritable(const QString &uinputPath = QStringLiteral("/dev/uinput"));

    // Whether the virtual keyboard was made.
    bool canPostEvents() const { return m_device != nullptr; }
    PasteRoute route() override;
    bool postPasteChord() override;

private:
    // The keys the next chord will use.
    UinputChordKeys chordKeys();

    libevdev_uinput *m_device = nullptr;
    const ChordKeysSource m_layout;
    bool m_toldLayoutUnknown = false;
};

} // namespace murvane
