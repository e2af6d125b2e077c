#pragma once
// What a dictation-key input asks the coordinator to do.

namespace murvane {

enum class TriggerAction { start, stop, cancel, nothing };

} // namespace murvane
