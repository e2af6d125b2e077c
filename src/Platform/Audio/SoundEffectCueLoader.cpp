/*
 * Loads a sound cue only after checks that QSoundEffect would not report at once. It reads the
 * whole file and walks its RIFF chunks for a PCM format and a non-empty data chunk. It also
 * requires a default output. Only then is the path handed to a QSoundEffect wrapped as a SoundCue.
 * Resource paths become qrc URLs and others local file URLs.
 */
#include "Platform/Audio/SoundEffectCueLoader.h"

#include <QAudioDevice>
#include <QFile>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>
#include <QtEndian>

namespace murvane {

namespace {

class SoundEffectCue final : public SoundCue {
public:
    explicit SoundEffectCue(const QUrl &source) { m_effect.setSource(source); }

    void playFromStart() override
    {
        // Stopped first so each call plays from the start even while a previous play is still
        // sounding.
        m_effect.stop();
        m_effect.play();
    }

private:
    QSoundEffect m_effect;
};

// Walks the RIFF chunks: a "fmt " chunk of integer or float PCM and a "data" chunk.
bool isPcmWav(const QByteArray &file)
{
    // Anything shorter than the 12-byte header, or not RIFF…WAVE, is rejected before any chunk is
    // read.
    if (file.size() < 12 || !file.startsWith("RIFF") || file.mid(8, 4) != "WAVE")
        return false;
    bool formatOk = false;
    bool hasData = false;
    qsizetype at = 12;
    // Stops once fewer than 8 bytes, one chunk header, remain.
    while (at + 8 <= file.size()) {
        const QByteArray id = file.mid(at, 4);
        const quint32 size = qFromLittleEndian<quint32>(file.constData() + at + 4);
        const qsizetype body = at + 8;
        // Fields are read only when 16 body bytes exist; a later fmt chunk overrides an earlier
        // verdict.
        if (id == "fmt " && size >= 16 && body + 16 <= file.size()) {
            const quint16 tag = qFromLittleEndian<quint16>(file.constData() + body);
            const quint16 channels = qFromLittleEndian<quint16>(file.constData() + body + 2);
            const quint32 rate = qFromLittleEndian<quint32>(file.constData() + body + 4);
            const quint16 bits = qFromLittleEndian<quint16>(file.constData() + body + 14);
            // WAVE format tags: 1 integer PCM, 3 IEEE float, 0xFFFE extensible.
            formatOk = (tag == 1 || tag == 3 || tag == 0xFFFE) && channels > 0 && rate > 0 && bits > 0;
        } else if (id == "data") {
            hasData = size > 0;
        }
        // Chunk bodies are padded to even length: e.g. a 5-byte chunk at 12 moves the walk to 12 +
        // 8 + 5 + 1 = 26.
        at = body + qsizetype(size) + (size & 1);
    }
    return formatOk && hasData;
}

} // namespace

Result<std::unique_ptr<SoundCue>, QString> SoundEffectCueLoader::load(const QString &filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return Failure{file.errorString()};
    if (!isPcmWav(file.readAll()))
        return Failure{QStringLiteral("not a PCM WAV file")};
    if (QMediaDevices::defaultAudioOutput().isNull())
        return Failure{QStringLiteral("no audio output device")};

    // e.g. ":/cues/start.wav" becomes "qrc:/cues/start.wav".
    const QUrl source = filePath.startsWith(QLatin1String(":/")) ? QUrl(QStringLiteral("qrc") + filePath)
                                                                   : QUrl::fromLocalFile(filePath);
    return std::unique_ptr<SoundCue>(new SoundEffectCue(source));
}

} // namespace murvane
