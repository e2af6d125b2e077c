/*
 * Builds the dictation key's source from a KeySourceChoice and logs why it was chosen. The probing
 * overload gathers the session facts first and counts evdev keyboards only when the choice can
 * depend on them.
 */
#include "Platform/Linux/KeyEventSourceFactory.h"

#include "Platform/Evdev/EvdevKeySource.h"
#include "Platform/X11/X11KeySource.h"
#include "Support/Log.h"

namespace murvane {

std::unique_ptr<KeyEventSource> makeKeyEventSource(const KeySourceChoice &choice,
                                                   std::shared_ptr<XTestPostedKeys> posted)
{
    const bool x11 = choice.kind == KeySourceChoice::Kind::x11;
    Log::hotkey().notice(QStringLiteral("key source: %1 (%2)")
                             .arg(x11 ? QStringLiteral("X11 XInput2 raw events") : QStringLiteral("evdev"),
                                  choice.reason));
    // Any reach other than everywhere becomes x11WindowsOnly. chooseKeySource gives the X11 kind
    // only the everywhere or x11Windows reach.
    if (x11)
        return std::make_unique<X11KeySource>(QByteArray(), std::move(posted),
                                              choice.reach == KeyReach::everywhere
                                                  ? X11KeySource::Reach::everywhere
                                                  : X11KeySource::Reach::x11WindowsOnly);
    // The evdev source does not take the record of posted XTest keys.
    return std::make_unique<EvdevKeySource>();
}

std::unique_ptr<KeyEventSource> makeKeyEventSource(std::shared_ptr<XTestPostedKeys> posted)
{
    InputSessionFacts facts = probeInputSession();
    // Opening every input device is only worth it when X11 will not do.
    if (facts.waylandSession || !facts.xinput2)
        facts.evdevKeyboards = EvdevKeySource::readableKeyboardCount();
    return makeKeyEventSource(chooseKeySource(facts), std::move(posted));
}

} // namespace murvane
