#include "Providers/Xai/TranscriptReconciler.h"

#include "Support/UnicodeText.h"

#include <QStringView>

#include <algorithm>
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

bool isSeparator(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\n') || c == QLatin1Char('\t');
}

// Two non-empty trimmed texts joined by one space; the score of the join is the sum plus the space.
TranscriptReconciler::Score joinedScore(const TranscriptReconciler::Score &a, const TranscriptReconciler::Score &b)
{
    if (a.wordCount == 0)
        return b;
    if (b.wordCount == 0)
        return a;
    return {a.wordCount + b.wordCount, a.characterCount + b.characterCount + 1};
}

QString joined(const QString &a, const QString &b)
{
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    return a + QLatin1Char(' ') + b;
}

// Words compared without case or punctuation: the closing event may format what the stream
// finalized ("Hello world," against "hello world"). Read one at a time into a reused buffer: the
// texts are the whole take.
class ComparableWords {
public:
    explicit ComparableWords(const QString &text)
        : m_text(text)
    {
    }

    // False at the end of the text.
    bool next(QString &word)
    {
        const qsizetype size = m_text.size();
        while (m_at < size && isSeparator(m_text[m_at]))
            ++m_at;
        if (m_at == size)
            return false;
        word.resize(0);
        for (; m_at < size && !isSeparator(m_text[m_at]); ++m_at) {
            if (!m_text[m_at].isPunct())
                word.append(m_text[m_at]);
        }
        word = std::move(word).toCaseFolded();
        return true;
    }

private:
    QStringView m_text;
    qsizetype m_at = 0;
};

// Whether the words of `text` begin with all the words of `head`.
bool startsWithWordsOf(const QString &text, const QString &head)
{
    ComparableWords texts(text);
    ComparableWords heads(head);
    QString textWord;
    QString headWord;
    while (heads.next(headWord)) {
        if (!texts.next(textWord) || textWord != headWord)
            return false;
    }
    return true;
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
        const bool separator = isSeparator(c);
        if (!separator && !inWord)
            ++words;
        inWord = !separator;
    }
    return {words, UnicodeText::graphemeCount(trimmed)};
}

void TranscriptReconciler::apply(const GrokRealtimeEvent &event)
{
    std::lock_guard guard(m_lock);
    m_snapshotIsCurrent = false;
    if (event.type == typePartial) {
        applyPartial(event);
    } else if (event.type == typeDone) {
        m_doneText = resolveDoneText(UnicodeText::trimmed(event.text.value_or(QString())));
        m_partialStart.reset();
        m_partialText.clear();
        m_snapshotIsCurrent = false;
        rememberBest({m_doneText, score(m_doneText)});
    }
}

void TranscriptReconciler::applyPartial(const GrokRealtimeEvent &event)
{
    const QString text = UnicodeText::trimmed(event.text.value_or(QString()));
    const double key = segmentKey(event.start);
    if (event.isFinal.value_or(false)) {
        if (!text.isEmpty())
            setSegment(key, text);
        // Only the interim of this very segment is settled; another segment's interim stays.
        if (m_partialStart && *m_partialStart == key) {
            m_partialStart.reset();
            m_partialText.clear();
        }
    } else {
        m_partialStart = key;
        m_partialText = text; // an empty interim clears the shown one
    }
    // The best text seen counts only while nothing is finalized (see resolveDoneText); building
    // it after that would copy the whole finalized text at every event.
    if (m_finalizedSegments.empty())
        rememberBest(snapshot());
}

// A segment at or after the last one (the usual case) updates the totals in place; one placed
// earlier rebuilds them.
void TranscriptReconciler::setSegment(double key, const QString &text)
{
    const bool atEnd = m_finalizedSegments.empty() || key >= m_finalizedSegments.rbegin()->first;
    const bool replacesLast = !m_finalizedSegments.empty() && key == m_finalizedSegments.rbegin()->first;
    m_finalizedSegments[key] = text;
    if (!atEnd)
        return rebuildFinalized();
    if (replacesLast) {
        m_finalized.text.truncate(m_headLength);
    } else {
        m_headLength = m_finalized.text.size();
        m_headScore = m_finalized.score;
    }
    if (m_headLength > 0)
        m_finalized.text += QLatin1Char(' ');
    m_finalized.text += text;
    m_finalized.score = joinedScore(m_headScore, score(text));
}

void TranscriptReconciler::rebuildFinalized()
{
    m_finalized = {};
    m_headLength = 0;
    m_headScore = {};
    for (const auto &[key, text] : m_finalizedSegments) {
        m_headLength = m_finalized.text.size();
        m_headScore = m_finalized.score;
        m_finalized = {joined(m_finalized.text, text), joinedScore(m_finalized.score, score(text))};
    }
}

const TranscriptReconciler::Scored &TranscriptReconciler::snapshot() const
{
    if (m_partialText.isEmpty())
        return m_finalized;
    const QString &finalized = m_finalized.text;
    const QString &interim = m_partialText;
    // The service often repeats what it already finalized inside the next interim, or re-sends
    // the tail of it; show such text once.
    const bool repeatsFinalized = !finalized.isEmpty() && interim.startsWith(finalized);
    if (!repeatsFinalized && !finalized.isEmpty() && finalized.endsWith(interim))
        return m_finalized;
    if (m_snapshotIsCurrent)
        return m_snapshot;
    m_snapshotIsCurrent = true;
    if (repeatsFinalized) {
        m_snapshot = {interim, score(interim)};
        return m_snapshot;
    }
    // Built into the buffer of the last running text: a long take's text is large enough that
    // the allocator would give a new copy back to the system and fault it in again at each event.
    const bool replacesLast
        = !m_finalizedSegments.empty() && m_partialStart && m_finalizedSegments.count(*m_partialStart) > 0;
    const QStringView head = replacesLast ? QStringView(finalized).left(m_headLength) : QStringView(finalized);
    QString &text = m_snapshot.text;
    if (!text.isDetached())
        text = QString(); // the last one is still shown: this one needs its own
    text.resize(0);
    text.reserve(head.size() + 1 + interim.size());
    text.append(head);
    if (!head.isEmpty())
        text.append(QLatin1Char(' '));
    text.append(interim);
    m_snapshot.score = joinedScore(replacesLast ? m_headScore : m_finalized.score, score(interim));
    return m_snapshot;
}

QString TranscriptReconciler::snapshotText() const
{
    return snapshot().text;
}

QString TranscriptReconciler::finalTextLocked() const
{
    if (!m_doneText.isEmpty())
        return m_doneText;
    return m_finalized.text;
}

// The closing event carries only what the segments did not finalize (empty when they covered
// everything), so the final text is the finalized segments followed by it. Only a closing text
// that starts with all the finalized words is the whole take again; one that merely contains
// them, or ends like them, is new speech ("Yes." then "I said yes to that.").
QString TranscriptReconciler::resolveDoneText(const QString &done) const
{
    const QString &finalized = m_finalized.text;
    if (done.isEmpty())
        return !finalized.isEmpty() ? finalized : (!m_best.text.isEmpty() ? m_best.text : snapshotText());
    if (finalized.isEmpty())
        return done;
    if (startsWithWordsOf(done, finalized))
        return done;
    return finalized + QLatin1Char(' ') + done;
}

void TranscriptReconciler::rememberBest(const Scored &candidate)
{
    if (!candidate.text.isEmpty() && !(candidate.score < m_best.score))
        m_best = candidate;
}

} // namespace murvane
