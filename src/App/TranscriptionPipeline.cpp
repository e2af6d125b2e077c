/*
 * Turns a finished take's text into what reaches the focused window. A cancelled take returns at
 * once, a long text with a repetition loop is shortened, and a text left empty yields noSpeech.
 * Anything else is spaced, then pasted or only left on the clipboard, then recorded for spacing
 * and appended to the history. The spacing, guard and history hooks are each optional and checked
 * before use.
 */
#include "App/TranscriptionPipeline.h"

#include "App/ResultRouter.h"
#include "Support/Log.h"
#include "Support/LogMessage.h"
#include "Support/TextWords.h"
#include "Support/UnicodeText.h"
#include "Transcription/SegmentSanity.h"

namespace murvane {

namespace {

// Texts under 8 words skip the loop check entirely.
constexpr qsizetype loopCheckMinimumWords = 8;
// For 20 words the collapsed text is used only if it has fewer than 12 words (0.6 × 20); 12 or
// more keeps the original.
constexpr double loopKeepRatio = 0.6;

} // namespace

TranscriptionPipeline::TranscriptionPipeline(std::shared_ptr<TextPasting> paster, std::shared_ptr<PasteSpacing> spacing,
                                             AppendHistory appendHistory, PasteGuard guard)
    : m_paster(std::move(paster))
    , m_spacing(std::move(spacing))
    , m_appendHistory(std::move(appendHistory))
    , m_guard(std::move(guard))
{
}

PipelineResult TranscriptionPipeline::deliver(const QString &finalText, const QString &rawTranscript,
                                              const std::function<bool()> &isCancelled) const
{
    // Checked before any work or logging, so a cancelled take neither pastes nor reaches the
    // history.
    if (isCancelled && isCancelled())
        return PipelineResult::cancelled();

    // Changes only when the loop check accepts a collapse; finalText stays the base for the word
    // count and the log.
    QString text = finalText;
    const qsizetype wordCount = TextWords::wordCount(finalText);
    if (wordCount >= loopCheckMinimumWords) {
        const QString collapsed = SegmentSanity::collapseRepetitionLoops(finalText);
        // Only a real loop is worth rewriting what the user said.
        if (double(TextWords::wordCount(collapsed)) < loopKeepRatio * double(wordCount)) {
            // The log counts graphemes before and after, not words.
            Log::coordinator().notice(QStringLiteral("deliver: repetition loop collapsed %1→%2 chars")
                                          .arg(UnicodeText::graphemeCount(finalText))
                                          .arg(UnicodeText::graphemeCount(collapsed)));
            text = collapsed;
        }
    }

    Log::coordinator().notice(LogLine::withPrivate(
        QStringLiteral("final text len=%1 preview=\"").arg(UnicodeText::graphemeCount(text)), LogMessage::preview(text),
        QStringLiteral("\"")));

    // The emptiness check runs on the possibly collapsed text, so noSpeech returns before spacing,
    // pasting or history.
    if (ResultRouter::outcome(text) == ResultRouter::Outcome::noSpeech) {
        Log::coordinator().notice(QStringLiteral("router → noSpeech (empty after transforms), never paste"));
        return PipelineResult::noSpeech();
    }

    // The spacing is asked with the current time; without a spacing object the text goes as it is.
    const QString toPaste = m_spacing ? m_spacing->prepared(text, PasteSpacing::Clock::now()) : text;
    // A password field, a prompt or another program's grab gets no keys: the text goes to the clipboard only.
    const PasteWithheld withheld = m_guard ? m_guard() : PasteWithheld::no;
    // Any value other than no takes the clipboard path; a value that is neither a password field
    // nor a keyring prompt is logged as another program's keyboard grab.
    if (withheld != PasteWithheld::no)
        Log::paste().notice(QStringLiteral("NOT PASTING: %1; the text stays on the clipboard len=%2")
                                .arg(withheld == PasteWithheld::passwordField ? QStringLiteral("the focus is on a password field")
                                     : withheld == PasteWithheld::keyringPrompt
                                         ? QStringLiteral("a password prompt is on screen")
                                         : QStringLiteral("another program holds the keyboard"))
                                .arg(UnicodeText::graphemeCount(toPaste)));
    else
        Log::paste().notice(QStringLiteral("PASTING… len=%1").arg(UnicodeText::graphemeCount(toPaste)));
    // Only the guard picks between the two calls; the paster's answer then picks the kind of
    // result.
    const PasteOutcome outcome
        = withheld != PasteWithheld::no ? m_paster->leaveOnClipboard(toPaste) : m_paster->paste(toPaste);
    // A refused paste is only logged: the take still counts, is spaced after and kept in history.
    Log::paste().notice(QStringLiteral("paste result=%1")
                            .arg(outcome == PasteOutcome::pasting           ? "true"
                                     : outcome == PasteOutcome::leftOnClipboard ? "clipboard only"
                                                                                : "false"));

    // Records toPaste, the spaced form, not the bare text.
    if (m_spacing)
        m_spacing->recordPaste(toPaste);
    // The raw transcript is passed only when it differs from the delivered text, for example after
    // clean-up or a loop collapse; otherwise nullopt.
    if (m_appendHistory)
        m_appendHistory(text, rawTranscript != text ? std::optional<QString>(rawTranscript) : std::nullopt);
    // Only leftOnClipboard gets its own result, carrying the withheld reason; every other outcome
    // returns pasted.
    if (outcome == PasteOutcome::leftOnClipboard)
        return PipelineResult::leftOnClipboard(toPaste, withheld);
    return PipelineResult::pasted(toPaste);
}

} // namespace murvane
