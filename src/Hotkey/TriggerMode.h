#pragma once
// Hold to talk, or tap to start and tap again to stop, and the one table that turns a key input
// into an action.

#include "Hotkey/TriggerAction.h"
#include "Hotkey/TriggerInput.h"
#include "Support/RawEnum.h"

namespace murvane {

enum class TriggerMode { holdToTalk, tapToggle };

constexpr auto rawValueTable(TriggerMode)
{
    return std::array{RawCase{TriggerMode::holdToTalk, "hold"}, RawCase{TriggerMode::tapToggle, "toggle"}};
}

// `isRecording` is the recording provider's answer at the moment of the event: a take that is
// processing counts as not recording, so a press then asks for a start the coordinator refuses.
constexpr TriggerAction resolve(TriggerMode mode, TriggerInput input, bool isRecording)
{
    if (input == TriggerInput::escape)
        return isRecording ? TriggerAction::cancel : TriggerAction::nothing;
    switch (mode) {
    case TriggerMode::holdToTalk:
        if (input == TriggerInput::press)
            return isRecording ? TriggerAction::nothing : TriggerAction::start;
        return isRecording ? TriggerAction::stop : TriggerAction::nothing;
    case TriggerMode::tapToggle:
        if (input == TriggerInput::press)
            return isRecording ? TriggerAction::stop : TriggerAction::start;
        return TriggerAction::nothing;
    }
    return TriggerAction::nothing;
}

} // namespace murvane
