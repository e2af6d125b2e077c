#pragma once
// Decides, chunk by chunk, where a take of 16 kHz mono s16 PCM may be cut into pieces that can be
// transcribed alone: after a pause that follows speech once the piece is long enough, or at the
// piece's maximum length. Also the loudness measures used across speech-to-text.

#include <QByteArrayView>
#include <QtGlobal>

#include <optional>

namespace murvane {

class PauseSegmenter final {
public:
    struct Config {
        float silenceRMS = 0.012f;      // a chunk below this is quiet
        double minSilenceSeconds = 0.7; // pause that allows a cut
        double minSegmentSeconds = 5.0; // a pause cut needs at least this much segment
        double maxSegmentSeconds = 20.0; // cut at this length even during speech

        friend bool operator==(const Config &, const Config &) = default;
    };

    // Bytes [startByte, endByte) of the take.
    struct Segment {
        qint64 startByte = 0;
        qint64 endByte = 0;
        int index = 0;

        friend bool operator==(const Segment &, const Segment &) = default;
    };

    static constexpr qint64 bytesPerSecond = 32000;
    static constexpr qsizetype windowBytes = 3200; // 100 ms

    PauseSegmenter(); // the instant pipeline's thresholds
    explicit PauseSegmenter(Config config) : m_config(config) {}

    const Config &config() const { return m_config; }

    // Once per chunk in capture order; a cut ends with this chunk.
    std::optional<Segment> ingest(qint64 chunkByteCount, float rms);

    // RMS of little-endian s16 samples scaled to -1…1; an odd trailing byte is ignored.
    static float rms(QByteArrayView int16Chunk);
    // Largest RMS over consecutive 100 ms windows, the last one taking what remains.
    static float maxWindowRMS(QByteArrayView int16Chunk);

private:
    Config m_config;
    qint64 m_bytesIngested = 0;
    qint64 m_segmentStart = 0;
    qint64 m_silentBytes = 0;
    bool m_speechSeen = false;
    int m_nextIndex = 0;
};

} // namespace murvane
