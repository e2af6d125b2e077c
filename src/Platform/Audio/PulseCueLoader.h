#pragma once
// Sound cues played on the default output through the app's own connection to the sound server
// (PulseConnection), never through Qt Multimedia's. A cue plays, or is skipped and the log says
// why: no server, a server that does not take it within a moment (stopped, restarting), a stream
// that fails, an output that does not play it through in time (suspended, removed). Main thread.

#include "Platform/SoundCueLoader.h"

#include <memory>

namespace murvane {

class PulseConnection;

class PulseCueLoader final : public SoundCueLoader {
public:
    // Over the process's shared connection when none is given.
    explicit PulseCueLoader(std::shared_ptr<PulseConnection> connection = nullptr);

    // Fails, without touching the output, when the file is not a PCM WAV or the desktop has no
    // sound output.
    Result<std::unique_ptr<SoundCue>, QString> load(const QString &filePath) override;

private:
    const std::shared_ptr<PulseConnection> m_connection;
};

} // namespace murvane
