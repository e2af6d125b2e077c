#pragma once
// The start and stop cues of a take, loaded once and kept ready. A cue that is missing or
// cannot be loaded is skipped on every take; dictation works as usual.

#include "Platform/SoundCue.h"
#include "Platform/SoundCueLoader.h"
#include "Support/SystemLog.h"

#include <QString>

#include <memory>

namespace murvane {

class SoundPlayer final {
public:
    // The cues are "start.wav" and "stop.wav" in `soundFolder`.
    explicit SoundPlayer(std::shared_ptr<SoundCueLoader> loader, const QString &soundFolder = bundledSoundFolder());
    SoundPlayer(const SoundPlayer &) = delete;
    SoundPlayer &operator=(const SoundPlayer &) = delete;

    static QString bundledSoundFolder() { return QStringLiteral(":/murvane/sounds"); }

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    bool hasStartCue() const { return m_startPlayer != nullptr; }
    bool hasStopCue() const { return m_stopPlayer != nullptr; }

    // Each plays its cue from the beginning when cues are enabled and the cue loaded.
    void playStart();
    void playStop();

private:
    std::unique_ptr<SoundCue> makePlayer(const QString &name);

    const std::shared_ptr<SoundCueLoader> m_loader;
    const QString m_soundFolder;
    const SystemLog m_log;
    bool m_enabled = true;
    std::unique_ptr<SoundCue> m_startPlayer;
    std::unique_ptr<SoundCue> m_stopPlayer;
};

} // namespace murvane
