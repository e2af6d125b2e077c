#pragma once
// The last step of a take: drops cancelled takes and empty texts, collapses repetition loops,
// spaces the text after the previous paste, pastes it and appends it to the history.

#include "Corrections/CorrectionsApplying.h"
#include "Injection/PasteSpacing.h"
#include "App/PipelineResult.h"
#include "Cleanup/TextCleaning.h"
#include "Injection/TextPasting.h"

#include <functional>
#include <memory>
#include <optional>

namespace murvane {

class TranscriptionPipeline final {
public:
    // The delivered text (without an added blank) and the raw transcript when it differs.
    using AppendHistory = std::function<void(const QString &text, const std::optional<QString> &rawText)>;

    // The rules and the cleaner are the session's own steps, run before deliver(); they are
    // carried here so one object describes the take's whole text path.
    TranscriptionPipeline(std::shared_ptr<const CorrectionsApplying> snippets,
                          std::shared_ptr<const CorrectionsApplying> corrections,
                          std::shared_ptr<TextCleaning> cleaner,
                          std::shared_ptr<TextPasting> paster,
                          std::shared_ptr<PasteSpacing> spacing,
                          AppendHistory appendHistory);

    const std::shared_ptr<const CorrectionsApplying> &snippets() const { return m_snippets; }
    const std::shared_ptr<const CorrectionsApplying> &corrections() const { return m_corrections; }
    const std::shared_ptr<TextCleaning> &cleaner() const { return m_cleaner; }

    // Main thread. `isCancelled` answers whether the take still counts.
    PipelineResult deliver(const QString &finalText, const QString &rawTranscript,
                           const std::function<bool()> &isCancelled) const;

private:
    const std::shared_ptr<const CorrectionsApplying> m_snippets;
    const std::shared_ptr<const CorrectionsApplying> m_corrections;
    const std::shared_ptr<TextCleaning> m_cleaner;
    const std::shared_ptr<TextPasting> m_paster;
    const std::shared_ptr<PasteSpacing> m_spacing; // may be null
    const AppendHistory m_appendHistory;
};

} // namespace murvane
