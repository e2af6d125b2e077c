/*
 * Builds 16 kHz mono little-endian s16 PCM whose samples all share one magnitude and alternate in
 * sign.
 */
#include "testlib/PcmFixture.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace murvane::test {

QByteArray steadyPcm(double seconds, double rms)
{
    const qsizetype samples = qsizetype(std::llround(seconds * 16000));
    // An rms of 0.1 gives lround(3276.8) = 3277; an rms of 1.0 gives 32768, which is clamped to
    // 32767.
    const auto magnitude = qint16(std::min(32767L, std::lround(rms * 32768.0)));
    QByteArray bytes(samples * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < samples; ++i)
        qToLittleEndian<qint16>(i % 2 == 0 ? magnitude : qint16(-magnitude), bytes.data() + 2 * i);
    return bytes;
}

} // namespace murvane::test
