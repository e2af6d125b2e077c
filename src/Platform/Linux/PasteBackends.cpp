/*
 * Chooses the Linux backends from the session's environment. The key poster combines an XTest
 * poster and a uinput poster, each kept only if it can post, under a SessionPasteKeyPoster. In a
 * Wayland session with XTest, that poster is given a query for which kind of window has the focus.
 * The frontmost-application, mouse and keyboard-holder backends are X11-only and fall back to
 * inert objects, or to null.
 */
#include "Platform/Linux/PasteBackends.h"

#include "Platform/AtSpi/AtSpiFocusedTextReader.h"
#include "Platform/Linux/InputSession.h"
#include "Platform/Linux/SessionPasteKeyPoster.h"
#include "Platform/Uinput/UinputPasteKeyPoster.h"
#include "Platform/X11/X11ActiveWindow.h"
#include "Platform/X11/X11KeyboardHolders.h"
#include "Platform/X11/X11Keymap.h"
#include "Platform/X11/X11MouseMonitor.h"
#include "Platform/X11/X11PasteKeyPoster.h"
#include "Support/Log.h"

#include <QtGlobal>

namespace murvane::PasteBackends {

namespace {

bool isWaylandSession()
{
    // Either variable counts, matching probeInputSession's test.
    return qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland")
        || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

bool hasX11Display()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY");
}

// Used where no usable X11 source exists: it reports no frontmost application and refuses
// activation notices.
class NoFrontmostApplication final : public FrontmostApplicationSource {
public:
    std::optional<RunningApplication> frontmostApplication() override { return std::nullopt; }
    bool startActivationNotices(ActivationHandler) override { return false; }
};

class NoMouseMonitor final : public MouseButtonMonitoring {
public:
    // Returns false so the caller knows no button presses will be reported.
    bool start(std::function<void()>) override { return false; }
};

// The evdev codes of the keys that give Control and "v" in the layout of the user's keyboard, which
// under XWayland is the compositor's: the layout it reads a uinput keyboard's keys through.
std::optional<UinputChordKeys> uinputChordKeys(const X11PasteKeyPoster &display)
{
    // Control is optional and falls back to the QWERTY code. "v" is required, because without it
    // the chord's letter is unknown.
    const std::optional<int> control = display.keycodeInLayout("Control_L");
    const std::optional<int> v = display.keycodeInLayout("v");
    if (!v)
        return std::nullopt;
    const UinputChordKeys qwerty = UinputPasteKeyPoster::qwertyChordKeys();
    // X keycodes sit evdevOffset above evdev codes, so the offset is subtracted to get the code a
    // uinput keyboard sends.
    return UinputChordKeys{control ? unsigned(*control - X11Keymap::evdevOffset) : qwerty.control,
                           unsigned(*v - X11Keymap::evdevOffset)};
}

} // namespace

bool isX11Session()
{
    return hasX11Display() && !isWaylandSession();
}

std::shared_ptr<PasteKeyPosting> makeKeyPoster(std::shared_ptr<XTestPostedKeys> posted)
{
    const InputSessionFacts facts = probeInputSession();
    std::shared_ptr<X11PasteKeyPoster> xTest;
    // The XTest poster is built only with a display, and reset when it cannot post, so later code
    // can test xTest for null.
    if (!facts.display.isEmpty()) {
        xTest = std::make_shared<X11PasteKeyPoster>(QString(), std::move(posted));
        if (!xTest->canPostEvents())
            xTest.reset();
    }
    std::shared_ptr<UinputPasteKeyPoster> uinput;
    if (facts.uinputWritable) {
        // The compositor gives XWayland its layout: the chord's keys are looked up there.
        UinputPasteKeyPoster::ChordKeysSource layout;
        // The layout lookup holds its own reference to xTest, keeping it alive for as long as the
        // uinput poster keeps the lookup. Without XTest the lookup is left empty.
        if (xTest)
            layout = [xTest] { return uinputChordKeys(*xTest); };
        uinput = std::make_shared<UinputPasteKeyPoster>(QStringLiteral("/dev/uinput"), std::move(layout));
        // A uinput poster that cannot post is dropped, leaving SessionPasteKeyPoster with XTest
        // alone.
        if (!uinput->canPostEvents())
            uinput.reset();
    }
    // Outside a Wayland session, or without XTest, the focus query is left empty.
    SessionPasteKeyPoster::FocusedWindowQuery focused;
    // Only XWayland's own windows are seen from X11; a Wayland window's focus clears X11's.
    if (facts.waylandSession && xTest)
        focused = [xTest] { return xTest->hasFocusedWindow() ? FocusedWindowKind::x11 : FocusedWindowKind::wayland; };
    auto poster = std::make_shared<SessionPasteKeyPoster>(facts, xTest, uinput, std::move(focused));
    // The extra reason is given only when uinput was not writable; a uinput poster dropped after
    // opening gets none.
    Log::paste().notice(poster->summary(facts.uinputWritable ? QString() : QStringLiteral("/dev/uinput is not writable")));
    return poster;
}

std::shared_ptr<FrontmostApplicationSource> makeFrontmostApplicationSource()
{
    // An X11 session whose active-window source is unavailable gets the same empty source as
    // Wayland.
    if (isX11Session()) {
        auto source = std::make_shared<X11ActiveWindow>();
        if (source->isAvailable())
            return source;
    }
    return std::make_shared<NoFrontmostApplication>();
}

std::shared_ptr<MouseButtonMonitoring> makeMouseMonitor()
{
    // The X11 mouse monitor is returned without an availability check, unlike the other X11
    // backends.
    if (isX11Session())
        return std::make_shared<X11MouseMonitor>();
    return std::make_shared<NoMouseMonitor>();
}

std::shared_ptr<FocusedTextReader> makeFocusedTextReader()
{
    // AT-SPI is used in every session type.
    return std::make_shared<AtSpiFocusedTextReader>();
}

std::shared_ptr<KeyboardHolding> makeKeyboardHolders()
{
    // Returns null rather than an inert object, so callers must check for null.
    if (!isX11Session())
        return nullptr;
    auto holders = std::make_shared<X11KeyboardHolders>();
    return holders->isAvailable() ? holders : nullptr;
}

} // namespace murvane::PasteBackends
