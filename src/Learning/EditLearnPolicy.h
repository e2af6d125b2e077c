#pragma once
// Decides what to do with a replacement the user made in a pasted dictation: learn it at once when
// its new side is one to three distinctive words (a name, a term, a spelling), otherwise keep it
// for the user's review.

#include "Learning/ObservedCorrection.h"

namespace murvane::EditLearnPolicy {

enum class Outcome { autoLearn, review };

// Looks only at the corrected side. Pure; any thread.
Outcome classify(const ObservedCorrection &correction);

} // namespace murvane::EditLearnPolicy
