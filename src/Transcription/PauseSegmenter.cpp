/*
 * Keeps three running counts for the take: total bytes ingested, the length of the current
 * trailing run of quiet chunks, and whether the current segment has had a loud chunk yet. ingest
 * turns these into a cut when the pause rule or the length cap holds, then resets them for the
 * next segment. The static helpers compute the RMS loudness that ingest compares with its quiet
 * threshold.
 */
#include "Transcription/PauseSegmenter.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace murvane {

PauseSegmenter::PauseSegmenter() : m_config(Config{}) {}

std::optional<PauseSegmenter::Segment> PauseSegmenter::ingest(qint64 chunkByteCount, float rms)
{
    m_bytesIngested += chunkByteCount;
    if (rms < m_config.silenceRMS) {
        m_silentBytes += chunkByteCount;
        // Nothing is cut before the segment's first loud chunk, however long it has grown.
        if (!m_speechSeen)
            return std::nullopt;
    } else {
        m_silentBytes = 0;
        m_speechSeen = true;
    }

    const double segmentSeconds = double(m_bytesIngested - m_segmentStart) / double(bytesPerSecond);
    const double quietSeconds = double(m_silentBytes) / double(bytesPerSecond);
    // Example with the defaults: 6 s of segment ending in 0.7 s of quiet (22400 bytes at 32000
    // bytes a second) cuts. The same pause after only 3 s does not cut, and 20 s cuts whatever the
    // sound.
    const bool pauseCut = quietSeconds >= m_config.minSilenceSeconds && segmentSeconds >= m_config.minSegmentSeconds;
    if (!pauseCut && segmentSeconds < m_config.maxSegmentSeconds)
        return std::nullopt;

    const Segment segment{m_segmentStart, m_bytesIngested, m_nextIndex};
    ++m_nextIndex;
    // The next segment starts where this one ended, so the segments tile the take with no gap or
    // overlap.
    m_segmentStart = m_bytesIngested;
    m_silentBytes = 0;
    m_speechSeen = false;
    return segment;
}

float PauseSegmenter::rms(QByteArrayView int16Chunk)
{
    const qsizetype samples = int16Chunk.size() / 2;
    if (samples == 0)
        return 0;
    // Read in place: this runs on the capture thread for every chunk.
    const auto *bytes = reinterpret_cast<const uchar *>(int16Chunk.data());
    double sum = 0;
    for (qsizetype i = 0; i < samples; ++i) {
        const double sample = double(qFromLittleEndian<qint16>(bytes + 2 * i)) / 32768.0;
        sum += sample * sample;
    }
    return float(std::sqrt(sum / double(samples)));
}

float PauseSegmenter::maxWindowRMS(QByteArrayView int16Chunk)
{
    float peak = 0;
    for (qsizetype start = 0; start < int16Chunk.size(); start += windowBytes)
        peak = std::max(peak, rms(int16Chunk.sliced(start, std::min(windowBytes, int16Chunk.size() - start))));
    return peak;
}

} // namespace murvane
