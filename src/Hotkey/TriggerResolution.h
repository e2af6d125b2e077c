#pragma once
// The one table that turns a key input into an action, given the trigger mode.

#include "Hotkey/TriggerAction.h"
#include "Hotkey/TriggerInput.h"
#include "Settings/TriggerMode.h"

namespace murvane {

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
