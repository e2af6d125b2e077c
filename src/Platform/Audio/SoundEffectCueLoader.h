#pragma once
// Sound cues played with QSoundEffect on the default output. Main thread.

#include "Platform/SoundCueLoader.h"

namespace murvane {

class SoundEffectCueLoader final : public SoundCueLoader {
public:
    // Fails, without touching the output, when the file is not a PCM WAV or the desktop has no
    // sound output: QSoundEffect would only find out later, asynchronously and silently.
    Result<std::unique_ptr<SoundCue>, QString> load(const QString &filePath) override;
};

} // namespace murvane
