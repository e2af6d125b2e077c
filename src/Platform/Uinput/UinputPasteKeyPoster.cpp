/*
 * Makes one uinput virtual keyboard in the constructor, keeps it until destruction, and posts a
 * Ctrl+V chord through it. A failure while making it leaves m_device null, and every later call
 * goes by that: route reports none, postPasteChord returns false, and the destructor does nothing.
 * For each chord, chordKeys asks the layout source which keys to use and falls back to the QWERTY
 * codes, saying so in the log only once. The chord is four key changes, each closed by a sync
 * report, and a failed write releases both keys before returning.
 */
#include "Platform/Uinput/UinputPasteKeyPoster.h"

#include "Platform/KeyEventSource.h"
#include "Support/Log.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>

namespace murvane {

UinputChordKeys UinputPasteKeyPoster::qwertyChordKeys()
{
    return {KEY_LEFTCTRL, KEY_V};
}

UinputPasteKeyPoster::UinputPasteKeyPoster(const QString &uinputPath, ChordKeysSource layout)
    : m_layout(std::move(layout))
{
    // O_CLOEXEC keeps the descriptor out of child processes; on failure m_device stays null and
    // the poster can never post.
    const int fd = ::open(QFile::encodeName(uinputPath).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        Log::paste().notice(QStringLiteral("uinput unavailable (%1): %2")
                                .arg(uinputPath, QString::fromLocal8Bit(std::strerror(errno))));
        return;
    }
    libevdev *prototype = libevdev_new();
    libevdev_set_name(prototype, ownVirtualKeyboardName);
    libevdev_set_id_bustype(prototype, BUS_VIRTUAL);
    libevdev_enable_event_type(prototype, EV_KEY);
    // Where Control and "v" are depends on the layout: every key of a keyboard is enabled.
    for (unsigned int code = KEY_ESC; code <= KEY_MICMUTE; ++code)
        libevdev_enable_event_code(prototype, EV_KEY, code, nullptr);
    // libevdev returns 0 or a negative errno, hence strerror(-status) below; the prototype is
    // freed whatever the result.
    const int status = libevdev_uinput_create_from_device(prototype, fd, &m_device);
    libevdev_free(prototype);
    if (status != 0) {
        // The descriptor is closed here because the destructor reaches it only through m_device.
        m_device = nullptr;
        ::close(fd);
        Log::paste().notice(QStringLiteral("uinput device could not be created: %1")
                                .arg(QString::fromLocal8Bit(std::strerror(-status))));
    }
}

UinputPasteKeyPoster::~UinputPasteKeyPoster()
{
    if (!m_device)
        return;
    // The descriptor was opened by this class, so it is read out while m_device is still valid and
    // closed after the device is destroyed.
    const int fd = libevdev_uinput_get_fd(m_device);
    libevdev_uinput_destroy(m_device);
    ::close(fd);
}

// Only probes the node; no device is made.
bool UinputPasteKeyPoster::isWritable(const QString &uinputPath)
{
    return ::access(QFile::encodeName(uinputPath).constData(), W_OK) == 0;
}

PasteRoute UinputPasteKeyPoster::route()
{
    if (!m_device)
        return {PastePath::none, QStringLiteral("no uinput keyboard could be made")};
    return {PastePath::uinput, QStringLiteral("uinput keyboard")};
}

UinputChordKeys UinputPasteKeyPoster::chordKeys()
{
    // The source is asked again for each chord, so a layout switch between pastes is followed; an
    // empty source or an empty answer falls back to QWERTY.
    if (const std::optional<UinputChordKeys> keys = m_layout ? m_layout() : std::nullopt)
        return *keys;
    if (!m_toldLayoutUnknown) {
        m_toldLayoutUnknown = true;
        Log::paste().notice(QStringLiteral(
            "uinput chord: the active keyboard layout cannot be read (no X display gives it), so the chord uses "
            "the keys where a QWERTY keyboard has Ctrl and V; on other layouts it may not be Ctrl+V"));
    }
    return qwertyChordKeys();
}

bool UinputPasteKeyPoster::postPasteChord()
{
    if (!m_device)
        return false;
    // The window under Wayland is unknown, so terminals cannot be told apart here: plain Ctrl+V.
    const UinputChordKeys keys = chordKeys();
    // Each key change gets its own sync report, so the order holds: Control down, v down, v up,
    // Control up.
    const struct {
        unsigned int type, code;
        int value;
    } events[] = {
        {EV_KEY, keys.control, 1}, {EV_SYN, SYN_REPORT, 0},
        {EV_KEY, keys.v, 1},       {EV_SYN, SYN_REPORT, 0},
        {EV_KEY, keys.v, 0},       {EV_SYN, SYN_REPORT, 0},
        {EV_KEY, keys.control, 0}, {EV_SYN, SYN_REPORT, 0},
    };
    for (const auto &event : events) {
        if (libevdev_uinput_write_event(m_device, event.type, event.code, event.value) != 0) {
            // Never leave Ctrl held down behind a failed chord.
            libevdev_uinput_write_event(m_device, EV_KEY, keys.v, 0);
            libevdev_uinput_write_event(m_device, EV_KEY, keys.control, 0);
            libevdev_uinput_write_event(m_device, EV_SYN, SYN_REPORT, 0);
            return false;
        }
    }
    // True means all eight events were written, not that the focused window pasted.
    return true;
}

} // namespace murvane
