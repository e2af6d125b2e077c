#pragma once
// What happened at the keyboard, as far as the dictation key is concerned.

namespace murvane {

enum class TriggerInput {
    press,   // the dictation key went down
    release, // the dictation key went up
    escape,  // Escape went down
};

} // namespace murvane
