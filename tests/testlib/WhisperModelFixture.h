#pragma once
// Puts an (empty) file where the on-device model manager looks for the default Whisper model, so
// the model counts as downloaded. The temporary home must already be in place.

#include "Providers/Whisper/WhisperModelManager.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace murvane::test {

inline void placeWhisperModel()
{
    const QString folder = WhisperModelManager::repositoryFolder(WhisperModelManager::modelFolder())
        + QStringLiteral("/large-v3-v20240930_626MB");
    QVERIFY(QDir().mkpath(folder));
    QFile model(folder + QStringLiteral("/ggml-large-v3-turbo.bin"));
    QVERIFY(model.open(QIODevice::WriteOnly));
}

} // namespace murvane::test
