#include "Platform/Linux/KeyEventSourceFactory.h"

#include "Platform/Evdev/EvdevKeySource.h"
#include "Platform/X11/X11KeySource.h"
#include "Support/Log.h"

namespace murvane {

namespace {

QString keyboards(int count)
{
    return count == 1 ? QStringLiteral("1 keyboard") : QStringLiteral("%1 keyboards").arg(count);
}

} // namespace

KeySourceChoice chooseKeySource(const KeySourceFacts &facts)
{
    using Kind = KeySourceChoice::Kind;
    if (facts.waylandSession) {
        if (facts.evdevKeyboards > 0)
            return {Kind::evdev, QStringLiteral("Wayland session, where X11 sees keys only in X11 windows; %1 "
                                                "under /dev/input")
                                     .arg(keyboards(facts.evdevKeyboards))};
        if (facts.xinput2)
            return {Kind::x11, QStringLiteral("Wayland session without a readable keyboard under /dev/input "
                                              "(join the input group): keys are seen only in X11 windows")};
    } else if (facts.xinput2) {
        return {Kind::x11, QStringLiteral("X11 session on DISPLAY=%1").arg(facts.display)};
    }

    const QString noX11 = facts.display.isEmpty() ? QStringLiteral("no X display")
                                                  : QStringLiteral("X11 unusable: %1").arg(facts.x11Problem);
    if (facts.evdevKeyboards > 0)
        return {Kind::evdev, QStringLiteral("%1; %2 under /dev/input").arg(noX11, keyboards(facts.evdevKeyboards))};
    return {Kind::evdev, QStringLiteral("%1, and no readable keyboard under /dev/input (join the input group): "
                                        "the dictation key cannot be watched")
                             .arg(noX11)};
}

std::unique_ptr<KeyEventSource> makeKeyEventSource(std::shared_ptr<XTestPostedKeys> posted)
{
    KeySourceFacts facts;
    facts.display = qEnvironmentVariable("DISPLAY");
    facts.waylandSession = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        || qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland");
    if (!facts.display.isEmpty())
        facts.xinput2 = X11KeySource::probe({}, &facts.x11Problem);
    // Opening every input device is only worth it when X11 will not do.
    if (facts.waylandSession || !facts.xinput2)
        facts.evdevKeyboards = EvdevKeySource::readableKeyboardCount();

    const KeySourceChoice choice = chooseKeySource(facts);
    const bool x11 = choice.kind == KeySourceChoice::Kind::x11;
    Log::hotkey().notice(QStringLiteral("key source: %1 (%2)")
                             .arg(x11 ? QStringLiteral("X11 XInput2 raw events") : QStringLiteral("evdev"),
                                  choice.reason));
    if (x11)
        return std::make_unique<X11KeySource>(QByteArray(), std::move(posted));
    return std::make_unique<EvdevKeySource>();
}

} // namespace murvane
