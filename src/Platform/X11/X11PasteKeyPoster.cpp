#include "Platform/X11/X11PasteKeyPoster.h"

#include "Platform/X11/X11Keymap.h"
#include "Platform/X11/X11WindowQuery.h"
#include "Platform/X11/XlibIncludes.h"
#include "Support/Log.h"

#include <QCoreApplication>
#include <QSet>

#include <algorithm>

#include <vector>

namespace murvane {

namespace {

// evdev's KEY_V plus the X server's offset of 8: where V sits when no layout maps the keysym.
constexpr KeyCode fallbackKeycodeV = 55;
constexpr KeyCode fallbackKeycodeControl = 37;
constexpr KeyCode fallbackKeycodeShift = 50;
constexpr KeyCode fallbackKeycodeInsert = 118;

// Looked up in the XTEST device's own map: it, not the core map, turns our keycodes into symbols.
KeyCode keycodeFor(Display *display, KeySym keysym, KeyCode fallback)
{
    return KeyCode(X11Keymap::keycodeFor(display, keysym, X11Keymap::Keyboard::xTest).value_or(fallback));
}

bool isLockKey(Display *display, KeyCode code)
{
    const KeySym keysym = XkbKeycodeToKeysym(display, code, 0, 0);
    return keysym == XK_Caps_Lock || keysym == XK_Shift_Lock || keysym == XK_Num_Lock
        || keysym == XK_Scroll_Lock;
}

// Modifier keys that are down right now. Lock keys are left alone: pressing one again would
// toggle its lock.
std::vector<KeyCode> heldModifierKeys(Display *display)
{
    std::vector<KeyCode> held;
    char keys[32] = {};
    XQueryKeymap(display, keys);
    XModifierKeymap *map = XGetModifierMapping(display);
    if (!map)
        return held;
    for (int modifier = 0; modifier < 8; ++modifier) {
        if (modifier == LockMapIndex)
            continue;
        for (int i = 0; i < map->max_keypermod; ++i) {
            const KeyCode code = map->modifiermap[modifier * map->max_keypermod + i];
            if (code == 0 || isLockKey(display, code))
                continue;
            const bool down = keys[code / 8] & (1 << (code % 8));
            if (down && std::find(held.begin(), held.end(), code) == held.end())
                held.push_back(code);
        }
    }
    XFreeModifiermap(map);
    return held;
}

} // namespace

X11PasteKeyPoster::X11PasteKeyPoster(const QString &displayName, std::shared_ptr<XTestPostedKeys> posted)
    : m_posted(std::move(posted))
{
    const QByteArray name = displayName.toLocal8Bit();
    m_display = XOpenDisplay(name.isEmpty() ? nullptr : name.constData());
    if (!m_display)
        return;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    m_hasXTest = XTestQueryExtension(m_display, &eventBase, &errorBase, &major, &minor);
    if (!m_hasXTest) {
        Log::paste().notice(QStringLiteral("X11 display has no XTest extension: paste keys cannot be posted there"));
        return;
    }
    watchLayout();
}

void X11PasteKeyPoster::watchLayout()
{
    // Now, and on every change of the user's layout: the copy takes from a third of a second to
    // seconds on a loaded machine, which a chord must not wait for.
    m_layoutEvent = X11Keymap::watchUserLayout(m_display);
    if (!m_layoutEvent)
        return;
    if (X11Keymap::giveXTestTheUserLayout(m_display))
        Log::paste().notice(QStringLiteral("XTest keyboard given the layout of the user's keyboard"));
    // Only a poster that lives on a thread with an event loop follows changes (the app's does).
    if (!QCoreApplication::instance())
        return;
    m_events = std::make_unique<QSocketNotifier>(ConnectionNumber(m_display), QSocketNotifier::Read);
    QObject::connect(m_events.get(), &QSocketNotifier::activated, m_events.get(), [this] { takeEvents(); });
}

void X11PasteKeyPoster::takeEvents()
{
    bool changed = false;
    while (XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        changed = changed || (m_layoutEvent && X11Keymap::isUserLayoutChange(&event, *m_layoutEvent));
    }
    if (changed && X11Keymap::giveXTestTheUserLayout(m_display))
        Log::paste().notice(QStringLiteral("the user's keyboard layout changed: XTest keyboard given it"));
    // The copy's own round trips may have read further notices off the socket.
    if (changed && XPending(m_display) > 0)
        takeEvents();
}

bool X11PasteKeyPoster::displayOffersXTest(const QString &displayName)
{
    const QByteArray name = displayName.toLocal8Bit();
    Display *display = XOpenDisplay(name.isEmpty() ? nullptr : name.constData());
    if (!display)
        return false;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    const bool offers = XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor);
    XCloseDisplay(display);
    return offers;
}

X11PasteKeyPoster::~X11PasteKeyPoster()
{
    m_events.reset();
    if (m_display)
        XCloseDisplay(m_display);
}

X11PasteKeyPoster::Chord X11PasteKeyPoster::chordForClass(const QString &instanceName, const QString &className)
{
    // Terminals that bind Ctrl+Shift+V to paste the clipboard.
    static const QSet<QString> terminals = {
        QStringLiteral("gnome-terminal"), QStringLiteral("gnome-terminal-server"),
        QStringLiteral("kgx"), QStringLiteral("org.gnome.console"), QStringLiteral("konsole"),
        QStringLiteral("xfce4-terminal"), QStringLiteral("mate-terminal"),
        QStringLiteral("lxterminal"), QStringLiteral("qterminal"), QStringLiteral("terminator"),
        QStringLiteral("tilix"), QStringLiteral("alacritty"), QStringLiteral("kitty"),
        QStringLiteral("wezterm"), QStringLiteral("org.wezfurlong.wezterm"),
        QStringLiteral("foot"), QStringLiteral("footclient"), QStringLiteral("st"),
        QStringLiteral("st-256color"), QStringLiteral("sakura"), QStringLiteral("guake"),
        QStringLiteral("tilda"), QStringLiteral("yakuake"), QStringLiteral("terminology"),
        QStringLiteral("cool-retro-term"), QStringLiteral("deepin-terminal"),
        QStringLiteral("io.elementary.terminal"), QStringLiteral("blackbox"),
        QStringLiteral("com.raggesilver.blackbox"), QStringLiteral("ghostty"),
        QStringLiteral("com.mitchellh.ghostty"), QStringLiteral("x-terminal-emulator"),
    };
    // xterm and the rxvt family bind no clipboard chord: Shift+Insert pastes PRIMARY.
    static const QSet<QString> primaryPasters = {
        QStringLiteral("xterm"), QStringLiteral("uxterm"), QStringLiteral("koi8rxterm"),
        QStringLiteral("lxterm"), QStringLiteral("rxvt"), QStringLiteral("urxvt"),
        QStringLiteral("rxvt-unicode"), QStringLiteral("urxvtc"), QStringLiteral("mrxvt"),
        QStringLiteral("aterm"), QStringLiteral("eterm"),
    };
    const QString instance = instanceName.toLower();
    const QString name = className.toLower();
    if (primaryPasters.contains(instance) || primaryPasters.contains(name))
        return Chord::shiftInsert;
    if (terminals.contains(instance) || terminals.contains(name))
        return Chord::controlShiftV;
    return Chord::controlV;
}

X11PasteKeyPoster::Chord X11PasteKeyPoster::chordForFocusedWindow() const
{
    if (const auto window = X11WindowQuery::focusedClientWindow(m_display)) {
        if (const auto app = X11WindowQuery::application(m_display, *window))
            return chordForClass(app->identifier, app->name);
    }
    return Chord::controlV;
}

std::optional<int> X11PasteKeyPoster::keycodeInLayout(const char *keysymName) const
{
    const KeySym keysym = XStringToKeysym(keysymName);
    if (!m_display || keysym == NoSymbol)
        return std::nullopt;
    return X11Keymap::keycodeFor(m_display, keysym, X11Keymap::Keyboard::user);
}

bool X11PasteKeyPoster::hasFocusedWindow() const
{
    return X11WindowQuery::focusedClientWindow(m_display).has_value();
}

PasteRoute X11PasteKeyPoster::route()
{
    if (!m_hasXTest)
        return {PastePath::none, m_display ? QStringLiteral("the X display has no XTest")
                                           : QStringLiteral("the X display cannot be opened")};
    return {PastePath::xTest, QStringLiteral("XTest on the X display")};
}

PasteboardSelection X11PasteKeyPoster::pasteSelection()
{
    if (!m_display || !m_hasXTest)
        return PasteboardSelection::clipboard;
    const Chord chord = chordForFocusedWindow();
    // Asked as a paste begins: a layout notice its round trips read off the socket is acted on now.
    if (m_events)
        takeEvents();
    return chord == Chord::shiftInsert ? PasteboardSelection::primary : PasteboardSelection::clipboard;
}

bool X11PasteKeyPoster::postPasteChord()
{
    if (!m_display || !m_hasXTest)
        return false;

    // XWayland's keyboard may have come after the poster (a compositor started late).
    if (!m_layoutEvent)
        watchLayout();
    const std::optional<X11WindowQuery::WindowId> target = X11WindowQuery::focusedClientWindow(m_display);
    m_chordTarget = target ? std::optional<quint64>(*target) : std::nullopt;
    Chord chord = Chord::controlV;
    if (target) {
        if (const auto app = X11WindowQuery::application(m_display, *target))
            chord = chordForClass(app->identifier, app->name);
    }
    const KeyCode control = keycodeFor(m_display, XK_Control_L, fallbackKeycodeControl);
    const KeyCode shift = keycodeFor(m_display, XK_Shift_L, fallbackKeycodeShift);
    // The keycode that types "v" in the XTEST device's layout; apps match Ctrl+V on it.
    const KeyCode v = keycodeFor(m_display, XK_v, fallbackKeycodeV);
    const KeyCode insert = keycodeFor(m_display, XK_Insert, fallbackKeycodeInsert);

    const std::vector<KeyCode> held = heldModifierKeys(m_display);
    bool ok = true;
    auto key = [&](KeyCode code, bool down) {
        m_posted->notePosted(code, down);
        ok = XTestFakeKeyEvent(m_display, code, down, CurrentTime) && ok;
    };
    auto press = [&](std::initializer_list<KeyCode> codes) {
        for (KeyCode code : codes)
            key(code, true);
        for (auto code = std::rbegin(codes); code != std::rend(codes); ++code)
            key(*code, false);
    };

    for (KeyCode code : held)
        key(code, false);
    switch (chord) {
    case Chord::controlV:
        press({control, v});
        break;
    case Chord::controlShiftV:
        press({control, shift, v});
        Log::paste().notice(QStringLiteral("terminal window: posted Ctrl+Shift+V"));
        break;
    case Chord::shiftInsert:
        press({shift, insert});
        Log::paste().notice(QStringLiteral("xterm-like window: posted Shift+Insert (pastes PRIMARY)"));
        break;
    }
    for (KeyCode code : held)
        key(code, true);
    XSync(m_display, xlib::False);

    if (!held.empty())
        Log::paste().notice(QStringLiteral("released and restored %1 held modifier key(s)").arg(held.size()));
    // XSync may have read a layout notice off the socket, where the notifier no longer sees it.
    if (m_events)
        takeEvents();
    return ok;
}

} // namespace murvane
