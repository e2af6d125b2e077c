#pragma once
// Merges xAI's streaming events (interim and final texts of segments keyed by start offset, and a
// closing remainder) into one running text for the live caption and one final text, and keeps
// the final text from losing words the stream had already finalized. One per take.
//
// Every member is guarded by lock(). apply() takes it itself; the caller must hold it for
// doneText(), snapshotText() and finalTextLocked(). The lock is not recursive.

#include "Providers/Xai/GrokRealtimeEvent.h"

#include <QString>

#include <compare>
#include <map>
#include <mutex>
#include <optional>

namespace murvane {

class TranscriptReconciler final {
public:
    // Ordered by words, then by characters.
    struct Score {
        qsizetype wordCount = 0;
        qsizetype characterCount = 0;

        auto operator<=>(const Score &) const = default;
    };

    // Words are runs between space, line feed and tab (other white space belongs to a word);
    // characters are the user-perceived characters of the trimmed text.
    static Score score(const QString &text);

    std::mutex &lock() { return m_lock; }

    // Merges a "transcript.partial" or "transcript.done" event; other types change nothing.
    void apply(const GrokRealtimeEvent &event);

    // Caller holds lock(). The final text once a done event came ("" before one).
    const QString &doneText() const { return m_doneText; }
    // Caller holds lock(). The running text: the finalized segments with the interim placed.
    QString snapshotText() const;
    // Caller holds lock(). The done text, or else the finalized segments; never the interim.
    QString finalTextLocked() const;

private:
    struct Scored {
        QString text;
        Score score;
    };

    void applyPartial(const GrokRealtimeEvent &event);
    void setSegment(double key, const QString &text);
    void rebuildFinalized();
    // The running text, built once per change.
    const Scored &snapshot() const;
    QString resolveDoneText(const QString &done) const;
    void rememberBest(const Scored &candidate);

    std::mutex m_lock;
    std::map<double, QString> m_finalizedSegments; // by rounded start offset; never an empty text
    // Running totals, so a message costs the size of its own text rather than of the whole take:
    // all segments joined, and the length and score of that join without the last segment.
    Scored m_finalized;
    qsizetype m_headLength = 0;
    Score m_headScore;
    std::optional<double> m_partialStart;
    QString m_partialText;
    QString m_doneText;
    Scored m_best;
    mutable Scored m_snapshot; // the running text with an interim, while m_snapshotIsCurrent
    mutable bool m_snapshotIsCurrent = false;
};

} // namespace murvane
