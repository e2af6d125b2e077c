#pragma once
// Merges xAI's streaming events (interim and final texts of segments keyed by start offset, and a
// closing whole transcript) into one running text for the live caption and one final text, and
// keeps the final text from losing words the stream had already shown. One per take.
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

    // Caller holds lock(). The reconciled text of the last done event ("" before one).
    const QString &doneText() const { return m_doneText; }
    // Caller holds lock(). The running text: the finalized segments with the interim placed.
    QString snapshotText() const;
    // Caller holds lock(). The done text, or else the finalized segments; never the interim.
    QString finalTextLocked() const;

private:
    void applyPartial(const GrokRealtimeEvent &event);
    QString resolveDoneText(const QString &done, const QString &snapshot) const;
    void rememberBest(const QString &text);
    QStringList segmentTexts() const;
    QString finalizedText() const;

    std::mutex m_lock;
    std::map<double, QString> m_finalizedSegments; // by rounded start offset; never an empty text
    std::optional<double> m_partialStart;
    QString m_partialText;
    QString m_doneText;
    QString m_bestText;
};

} // namespace murvane
