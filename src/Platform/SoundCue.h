#pragma once
// A loaded sound, ready to play at once.

namespace murvane {

class SoundCue {
public:
    virtual ~SoundCue() = default;
    // Plays once at the default volume, from the beginning even if it is still playing.
    virtual void playFromStart() = 0;
};

} // namespace murvane
