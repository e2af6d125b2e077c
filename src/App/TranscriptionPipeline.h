#pragma once
// The last step of a take, once its text steps have run: drops cancelled takes and empty texts,
// collapses repetition loops, spaces the text after the previous paste, pastes it and appends it
// to the history.

#include "App/PipelineResult.h"
#include "Injection/PasteSpacing.h"
#include "Injection/TextPasting.h"

#include <functional>
#include <memory>
#include <optional>

namespace murvane {

class TranscriptionPipeline final {
public:
    // The delivered text (without an added blank) and the raw transcript when it differs.
    using AppendHistory = std::function<void(const QString &text, const std::optional<QString> &rawText)>;

    // `spacing` may be null (no blank is ever added).
    TranscriptionPipeline(std::shared_ptr<TextPasting> paster, std::shared_ptr<PasteSpacing> spacing,
                          AppendHistory appendHistory);

    // Main thread. `isCancelled` answers whether the take still counts.
    PipelineResult deliver(const QString &finalText, const QString &rawTranscript,
                           const std::function<bool()> &isCancelled) const;

private:
    const std::shared_ptr<TextPasting> m_paster;
    const std::shared_ptr<PasteSpacing> m_spacing;
    const AppendHistory m_appendHistory;
};

} // namespace murvane
