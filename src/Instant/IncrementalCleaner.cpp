/*
 * Joins trimmed pieces with single spaces into one buffer, then cleans that buffer in a single
 * blocking call at finish and caches the result.
 */
#include "Instant/IncrementalCleaner.h"

#include "Support/Log.h"
#include "Support/UnicodeText.h"

namespace murvane {

IncrementalCleaner::IncrementalCleaner(std::shared_ptr<TextCleaning> cleaner, LanguageMode mode, CleanerStyle style,
                                       bool incrementalDispatch)
    : m_cleaner(std::move(cleaner))
    , m_mode(mode)
    , m_style(style)
    , m_incrementalDispatch(incrementalDispatch)
{
}

void IncrementalCleaner::submit(const QString &text)
{
    // Two submits, " hello " and "world", leave the buffer as "hello world".
    const QString piece = UnicodeText::trimmed(text);
    if (piece.isEmpty())
        return;
    if (m_tailBuffer.isEmpty())
        m_tailBuffer = piece;
    else
        m_tailBuffer += QLatin1Char(' ') + piece;
}

void IncrementalCleaner::dispatch(const QString &text)
{
    Log::cleaner().notice(
        QStringLiteral("[instant] cleanup batch dispatched len=%1").arg(UnicodeText::graphemeCount(text)));
    // Batches run one after another on the finishing thread, so their pieces keep their order.
    m_cleanedPieces.append(UnicodeText::trimmed(m_cleaner->clean(text, m_mode, m_style)));
}

QString IncrementalCleaner::finish()
{
    // Once finished, later submits are no longer cleaned, because this cached text is returned.
    if (m_finished)
        return *m_finished;
    if (!m_tailBuffer.isEmpty()) {
        dispatch(m_tailBuffer);
        m_tailBuffer.clear();
    }
    QStringList pieces = m_cleanedPieces;
    // An empty cleaned batch is dropped here, so the join adds no doubled or stray spaces.
    pieces.removeAll(QString());
    m_finished = UnicodeText::trimmed(pieces.join(QLatin1Char(' ')));
    return *m_finished;
}

} // namespace murvane
