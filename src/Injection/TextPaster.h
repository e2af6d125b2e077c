#pragma once
// Pastes text at the cursor of the application in front: saves the clipboard (and PRIMARY where
// the target pastes from it), writes the text, posts the paste chord, and puts the saved contents
// back once the target has read the text (or after a bound) unless they changed meanwhile. "Changed" is decided by what the selection holds, not by who
// owns it: a clipboard manager that takes our text over is no change.
// Texts that arrive while one is in flight wait their turn. Where no paste keys reach the focused
// window the text is written all the same and left there for the user to paste.

#include "Injection/ClipboardSnapshot.h"
#include "Platform/PasteKeyPosting.h"
#include "Platform/PasteboardWriting.h"
#include "Injection/TextPasting.h"

#include <QDeadlineTimer>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

class QTimer;

namespace murvane {

class TextPaster final : public QObject, public TextPasting {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TextPaster)

public:
    struct Timings {
        // From writing the clipboard to posting the chord: lets the owner change settle.
        std::chrono::milliseconds chordDelay{20};
        // From the chord to the restore where the target's read is not seen (it may read from a
        // clipboard manager, or not at all; the board may not see reads).
        std::chrono::milliseconds restoreDelay{2000};
        // From the target's last read to the restore: the reads of one paste come close together.
        std::chrono::milliseconds afterRead{100};
    };

    // Lives on the thread it is created on (the main thread); pasting runs there.
    TextPaster(std::shared_ptr<PasteboardWriting> board, std::shared_ptr<PasteKeyPosting> poster,
               Timings timings, QObject *parent = nullptr);
    TextPaster(std::shared_ptr<PasteboardWriting> board, std::shared_ptr<PasteKeyPosting> poster,
               QObject *parent = nullptr);

    // Off the paster's thread the text is taken over on it, and the answer is `pasting`: which
    // window has the focus is known only there (the log says what became of it).
    PasteOutcome paste(const QString &text) override;
    void setNotPastedHandler(NotPastedHandler handler) override { m_notPasted = std::move(handler); }

    bool isPasting() const { return m_stage != Stage::idle; }
    qsizetype queuedCount() const { return m_pasteQueue.size(); }

    // At quit, before the clipboard is handed on: texts still waiting are dropped, a text in
    // flight is cut short (no chord is posted any more, no read waited for), and `done` runs once
    // the user's clipboard is put back (at once when nothing is in flight or nothing was written).
    void finishPending(std::function<void()> done);

private:
    // Each text with whether its chord is posted: one accepted as left on the clipboard is not
    // pasted behind the user's back once they were told to paste it.
    struct Pending {
        QString text;
        bool postChord = true;
    };

    enum class Stage { idle, snapshotting, beforeChord, waitingForRead, restoring, leftOnClipboard };

    PasteOutcome accept(const QString &text);
    void enqueue(const Pending &pending);
    void pasteNext();
    // Reads the selections still to save, one after the other, then writes the text.
    void takeSnapshots(QList<PasteboardSelection> pending);
    void writeText();
    void postChord();
    void targetRead(quint64 paste);
    void afterWait(std::chrono::milliseconds wait, std::function<void()> then);
    // Puts back the saved selections still to restore, one after the other, then goes on.
    void restore(QList<ClipboardSnapshot> pending);
    void restoreOne(const ClipboardSnapshot &snapshot, const PasteboardContents &now);

    const std::shared_ptr<PasteboardWriting> m_board;
    const std::shared_ptr<PasteKeyPosting> m_poster;
    const Timings m_timings;
    QList<Pending> m_pasteQueue;
    Stage m_stage = Stage::idle;
    // Which paste the callbacks under way belong to: one cut short at quit ignores them.
    quint64 m_paste = 0;
    QTimer *m_wait;
    std::function<void()> m_afterWait;
    // Until when a target that goes on reading holds the restore back.
    QDeadlineTimer m_readBound;
    std::function<void()> m_whenIdle;
    NotPastedHandler m_notPasted;
    // The text in flight, and what its selections held before it.
    Pending m_inFlight;
    QList<ClipboardSnapshot> m_snapshots;
};

} // namespace murvane
