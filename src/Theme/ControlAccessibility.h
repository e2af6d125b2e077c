#pragma once
// How the views' items read to a screen reader, where Qt Quick 6.4 falls short: it reports every
// item enabled, so a greyed-out "Sign in" or "Clear all" sounds pressable, and names a password
// field by nothing. install() puts a factory in front of Qt Quick's own that makes the same
// accessible item with the disabled state and the password field's name. Call it before the first
// window shows; a second call does nothing.

namespace murvane::ControlAccessibility {

void install();

} // namespace murvane::ControlAccessibility
