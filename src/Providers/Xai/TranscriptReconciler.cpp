#include "Providers/Xai/TranscriptReconciler.h"

#include "Support/UnicodeText.h"

#include <QStringList>

#include <cmath>

namespace murvane {

namespace {

const QString typePartial = QStringLiteral("transcript.partial");
const QString typeDone = QStringLiteral("transcript.done");

// Start offsets to three decimals, halves away from zero, so offsets that differ only in noise
// share one segment.
double segmentKey(const std::optional<double> &start)
{
    return start ? std::round(*start * 1000.0) / 1000.0 : 0.0;
}

QString joined(const QStringList &texts)
{
    QStringList nonEmpty;
    for (const QString &text : texts) {
        if (!text.isEmpty())
            nonEmpty.append(text);
    }
    return UnicodeText::trimmed(nonEmpty.join(QLatin1Char(' ')));
}

bool isLower(const QString &a, const QString &b)
{
    return TranscriptReconciler::score(a) < TranscriptReconciler::score(b);
}

} // namespace

TranscriptReconciler::Score TranscriptReconciler::score(const QString &text)
{
    const QString trimmed = UnicodeText::trimmed(text);
    if (trimmed.isEmpty())
        return {};
    qsizetype words = 0;
    bool inWord = false;
    for (const QChar c : trimmed) {
        const bool separator = c == QLatin1Char(' ') || c == QLatin1Char('\n') || c == QLatin1Char('\t');
        if (!separator && !inWord)
            ++words;
        inWord = !separator;
    }
    return {words, UnicodeText::graphemeCount(trimmed)};
}

void TranscriptReconciler::apply(const GrokRealtimeEvent &event)
{
    std::lock_guard guard(m_lock);
    if (event.type == typePartial) {
        applyPartial(event);
    } else if (event.type == typeDone) {
        const QString done = UnicodeText::trimmed(event.text.value_or(QString()));
        m_doneText = resolveDoneText(done, snapshotText());
        m_partialStart.reset();
        m_partialText.clear();
        rememberBest(m_doneText);
    }
}

void TranscriptReconciler::applyPartial(const GrokRealtimeEvent &event)
{
    const QString text = UnicodeText::trimmed(event.text.value_or(QString()));
    const double key = segmentKey(event.start);
    if (event.isFinal.value_or(false)) {
        if (!text.isEmpty())
            m_finalizedSegments[key] = text;
        // Only the interim of this very segment is settled; another segment's interim stays.
        if (m_partialStart && *m_partialStart == key) {
            m_partialStart.reset();
            m_partialText.clear();
        }
    } else {
        m_partialStart = key;
        m_partialText = text; // an empty interim clears the shown one
    }
    rememberBest(snapshotText());
}

QStringList TranscriptReconciler::segmentTexts() const
{
    QStringList texts;
    for (const auto &[key, text] : m_finalizedSegments)
        texts.append(text);
    return texts;
}

QString TranscriptReconciler::finalizedText() const
{
    return UnicodeText::trimmed(segmentTexts().join(QLatin1Char(' ')));
}

QString TranscriptReconciler::snapshotText() const
{
    const QString finalized = finalizedText();
    if (m_partialText.isEmpty())
        return finalized;
    const QString interim = UnicodeText::trimmed(m_partialText);
    // The service often repeats what it already finalized inside the next interim, or re-sends
    // the tail of it; show such text once.
    if (!finalized.isEmpty()) {
        if (interim.startsWith(finalized))
            return interim;
        if (finalized.endsWith(interim))
            return finalized;
    }
    QStringList texts = segmentTexts();
    if (!texts.isEmpty() && m_partialStart && m_finalizedSegments.count(*m_partialStart) > 0)
        texts.last() = interim; // a revision of a finalized segment
    else
        texts.append(interim);
    return joined(texts);
}

QString TranscriptReconciler::finalTextLocked() const
{
    if (!m_doneText.isEmpty())
        return m_doneText;
    return finalizedText();
}

// The service's closing transcript is sometimes shorter than what the stream showed (it dropped
// the start, or is a fragment); prefer the text with more words unless the closing one extends it.
QString TranscriptReconciler::resolveDoneText(const QString &done, const QString &snapshot) const
{
    const QString d = UnicodeText::trimmed(done);
    const QString s = UnicodeText::trimmed(snapshot);
    const QString b = UnicodeText::trimmed(m_bestText);
    if (d.isEmpty())
        return b.isEmpty() ? s : b;
    if (s.isEmpty())
        return d;
    const bool doneIsLower = isLower(d, s);
    if (s.endsWith(d) && doneIsLower)
        return s;
    if (d.endsWith(s) && !doneIsLower)
        return d;
    if (s.contains(d) && doneIsLower)
        return s;
    if (d.contains(s) && !doneIsLower)
        return d;
    if (!b.isEmpty() && isLower(d, b))
        return b;
    return doneIsLower ? s : d;
}

void TranscriptReconciler::rememberBest(const QString &text)
{
    const QString trimmed = UnicodeText::trimmed(text);
    if (!trimmed.isEmpty() && !isLower(trimmed, m_bestText))
        m_bestText = trimmed;
}

} // namespace murvane
