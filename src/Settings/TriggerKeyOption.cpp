/*
 * Maps the settings choice of dictation key to a TriggerKey and back. Only the custom choice
 * carries a key code; the other choices report defaultCustomTriggerKeyCode, so the custom field
 * still has a value.
 */
#include "Settings/TriggerKeyOption.h"

namespace murvane {

TriggerKey triggerKey(TriggerKeyOption option, std::int64_t customKeyCode)
{
    switch (option) {
    case TriggerKeyOption::fn:
        return TriggerKey::fnGlobe();
    case TriggerKeyOption::rightOption:
        return TriggerKey::rightOption();
    case TriggerKeyOption::leftOption:
        return TriggerKey::leftOption();
    case TriggerKeyOption::custom:
        return TriggerKey::functionKey(customKeyCode);
    }
    // Reached only for a value outside the enumerators, for example one cast from an integer; it
    // falls back to the default key.
    return TriggerKey::leftOption();
}

TriggerKeySelection triggerKeySelection(const TriggerKey &key)
{
    switch (key.kind()) {
    case TriggerKey::Kind::fnGlobe:
        return {TriggerKeyOption::fn, defaultCustomTriggerKeyCode};
    case TriggerKey::Kind::rightOption:
        return {TriggerKeyOption::rightOption, defaultCustomTriggerKeyCode};
    case TriggerKey::Kind::leftOption:
        return {TriggerKeyOption::leftOption, defaultCustomTriggerKeyCode};
    case TriggerKey::Kind::functionKey:
        return {TriggerKeyOption::custom, key.keyCode()};
    }
    // Same fallback for a kind outside the enumerators.
    return {TriggerKeyOption::leftOption, defaultCustomTriggerKeyCode};
}

} // namespace murvane
