#pragma once
// Why the on-device engine could not load a model or transcribe.

#include <QString>

namespace murvane {

struct WhisperEngineError {
    enum class Kind {
        engineMissing,       // this build has no engine
        modelMissing,        // no model file for the variant under the model folder
        loadFailed,          // the file is there but the engine cannot read it
        transcriptionFailed, // the engine gave up on the samples
    };

    Kind kind = Kind::transcriptionFailed;
    QString description; // for the log

    bool operator==(const WhisperEngineError &) const = default;
};

} // namespace murvane
