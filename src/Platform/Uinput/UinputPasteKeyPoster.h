#pragma once
// Posts Ctrl+V through a uinput virtual keyboard, for sessions where XTest cannot reach the
// focused window (Wayland). The device is created once and kept: a new device takes a moment
// before the compositor listens to it. The key monitor ignores it by its name
// (ownVirtualKeyboardName).

#include "Platform/PasteKeyPosting.h"

#include <QString>

struct libevdev_uinput;

namespace murvane {

class UinputPasteKeyPoster final : public PasteKeyPosting {
public:
    explicit UinputPasteKeyPoster(const QString &uinputPath = QStringLiteral("/dev/uinput"));
    ~UinputPasteKeyPoster() override;
    UinputPasteKeyPoster(const UinputPasteKeyPoster &) = delete;
    UinputPasteKeyPoster &operator=(const UinputPasteKeyPoster &) = delete;

    // Whether the uinput device node can be opened for writing by this user.
    static bool isWritable(const QString &uinputPath = QStringLiteral("/dev/uinput"));

    bool canPostEvents() const override { return m_device != nullptr; }
    bool postPasteChord() override;

private:
    libevdev_uinput *m_device = nullptr;
};

} // namespace murvane
