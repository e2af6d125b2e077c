/*
 * Loads the start and stop cues once, when constructed, through the shared loader, and plays each
 * from the beginning on request. A cue whose file is absent or fails to load stays null, so it is
 * skipped on every take after one logged error.
 */
#include "Audio/SoundPlayer.h"

#include <QFileInfo>

namespace murvane {

SoundPlayer::SoundPlayer(std::shared_ptr<SoundCueLoader> loader, const QString &soundFolder)
    : m_loader(std::move(loader))
    , m_soundFolder(soundFolder)
    , m_log(QStringLiteral("Trellisan"), QStringLiteral("SoundPlayer"))
{
    // Both cues are built only here, so a file added to the folder later is never picked up.
    m_startPlayer = makePlayer(QStringLiteral("start"));
    m_stopPlayer = makePlayer(QStringLiteral("stop"));
}

void SoundPlayer::playStart()
{
    if (m_enabled && m_startPlayer)
        m_startPlayer->playFromStart();
}

void SoundPlayer::playStop()
{
    if (m_enabled && m_stopPlayer)
        m_stopPlayer->playFromStart();
}

std::unique_ptr<SoundCue> SoundPlayer::makePlayer(const QString &name)
{
    const QString fileName = name + QStringLiteral(".wav");
    const QString path = m_soundFolder + QLatin1Char('/') + fileName;
    // Existence is checked before loading, so a missing file is logged as missing rather than as a
    // load failure.
    if (!QFileInfo(path).isFile()) {
        m_log.error(QStringLiteral("missing sound resource ") + fileName);
        return nullptr;
    }
    if (!m_loader) {
        m_log.error(QStringLiteral("failed to load ") + fileName + QStringLiteral(": no sound output"));
        return nullptr;
    }
    auto loaded = m_loader->load(path);
    if (!loaded) {
        m_log.error(QStringLiteral("failed to load ") + fileName + QStringLiteral(": ") + loaded.error());
        return nullptr;
    }
    return std::move(loaded).value();
}

} // namespace murvane
