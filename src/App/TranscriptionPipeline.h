#pragma once
// The last step of a take, once its text steps have run: drops cancelled takes and empty texts,
// collapses repetition loops, spaces the text after the previous paste, pastes it (or, where the
// focus is on a password field or a keyring prompt, only leaves it on the clipboard) and appends
// it to the history.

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
    // Asked just before the paste: whether the focus is where nothing may be typed.
    using PasteGuard = std::function<PasteWithheld()>;

    // `spacing` may be null (no blank is ever added); `guard` may be empty (always pastes).
    TranscriptionPipeline(std::shared_ptr<TextPasting> paster, std::shared_ptr<PasteSpacing> spacing,
                          AppendHistory appendHistory, PasteGuard guard = {});

    // Main thread. `isCancelled` answers whether the take still counts.
    PipelineResult deliver(const QString &finalText, const QString &rawTranscript,
                           const std::function<bool()> &isCancelled) const;

private:
    const std::shared_ptr<TextPasting> m_paster;
    const std::shared_ptr<PasteSpacing> m_spacing;
    const AppendHistory m_appendHistory;
    const PasteGuard m_guard;
};

} // namespace murvane
