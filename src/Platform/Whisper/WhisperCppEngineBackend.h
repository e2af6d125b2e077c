#pragma once
// The on-device engine on Linux: whisper.cpp's C API when the build found the library
// (MURVANE_HAVE_WHISPER); otherwise it reports itself missing. The model is the first GGML file
// WhisperModelManager finds for the variant under the configured folder.

#include "Providers/Whisper/WhisperEngineBackend.h"

namespace murvane {

class WhisperCppEngineBackend final : public WhisperEngineBackend {
public:
    bool isAvailable() const override;
    Result<std::shared_ptr<WhisperEngine>, TranscriptionError> load(const WhisperEngineConfiguration &configuration) override;
};

} // namespace murvane
