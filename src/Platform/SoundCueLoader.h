#pragma once
// Turns a WAV file into a playable cue. The Linux implementation plays through the sound server
// (Platform/Audio); tests use a recording fake.

#include "Platform/SoundCue.h"
#include "Support/Result.h"

#include <QString>

#include <memory>

namespace murvane {

class SoundCueLoader {
public:
    virtual ~SoundCueLoader() = default;
    // The error says why the file cannot be played (unreadable, not a WAV, no sound output).
    virtual Result<std::unique_ptr<SoundCue>, QString> load(const QString &filePath) = 0;
};

} // namespace murvane
