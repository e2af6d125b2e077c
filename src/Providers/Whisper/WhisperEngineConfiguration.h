#pragma once
// What the on-device engine is asked to load: a model variant, found under a model folder in
// the layout WhisperModelManager checks for.

#include <QString>

namespace murvane {

struct WhisperEngineConfiguration {
    QString modelVariant;
    QString downloadFolder;

    bool operator==(const WhisperEngineConfiguration &) const = default;
};

} // namespace murvane
