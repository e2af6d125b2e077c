#pragma once
// Pastes text at the cursor of the application in front: saves the clipboard (and PRIMARY where
// the target pastes from it), writes the text, posts the paste chord, and puts the saved contents
// back once the target has read the text, unless they changed meanwhile. Only a read by the
// program whose window got the chord counts, over whichever of its connections to the desktop it
// reads: a clipboard manager or a compositor's clipboard bridge reads every new clipboard; nor
// does a request whose asker was gone before the answer. Reads are judged by when they reached the
// process, not by when this thread got to them. A target that has not read the text within a
// bound pasted nothing: the text is left on the clipboard for the user and the owner is told;
// should the target read it after all, the owner is told that too and the user's clipboard comes
// back after that read. A read counts once the target has taken the answer. The owner is told
// "pasted" only then, not when the chord goes out. A program that takes the clipboard over with
// our text before the target read it (a clipboard manager) answers the target in our place:
// whether it pasted cannot be known, the owner is told so, and the user's clipboard comes back
// after the bound. The clipboard is unchanged while it still holds our write; once another
// program holds it, a clipboard manager that took our text over is no change either.
// Texts that arrive while one is in flight wait their turn, but not for a target slow to read: once
// the owner has stopped waiting for the verdict, the next text ends the wait (the text in flight is
// then left on the clipboard, and is there again after the next paste). Where no paste keys reach
// the focused window the text is written all the same and left there for the user to paste. No
// chord goes out once quitting has begun.

#include "Injection/ClipboardSnapshot.h"
#include "Platform/PasteKeyPosting.h"
#include "Platform/PasteboardWriting.h"
#include "Injection/TextPasting.h"
#include "Support/QuitGate.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>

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
        // From the chord, how long the target has to read the text: a loaded machine can take
        // seconds to act on a key. Past it the text stays on the clipboard; where reads cannot be
        // seen at all, the clipboard is put back then.
        std::chrono::milliseconds readBound{6000};
        // From the target's last read to the restore: the reads of one paste come close together,
        // if not so close on a loaded machine.
        std::chrono::milliseconds afterRead{250};
        // From the chord, how long a read of a text said to be left on the clipboard is still taken
        // for the chord's paste come late; later it is the user pasting it.
        std::chrono::milliseconds lateRead{60000};
        // From the chord, how long the target may take to read before the owner hears that it
        // has not yet (and may stop waiting for the verdict).
        std::chrono::milliseconds stillWaiting{1000};
    };

    // Lives on the thread it is created on (the main thread); pasting runs there.
    TextPaster(std::shared_ptr<PasteboardWriting> board, std::shared_ptr<PasteKeyPosting> poster,
               Timings timings, QObject *parent = nullptr);
    TextPaster(std::shared_ptr<PasteboardWriting> board, std::shared_ptr<PasteKeyPosting> poster,
               QObject *parent = nullptr);
    ~TextPaster() override;

    // Off the paster's thread the text is taken over on it, and the answer is `pasting`: which
    // window has the focus is known only there (the log says what became of it).
    PasteOutcome paste(const QString &text) override;
    PasteOutcome leaveOnClipboard(const QString &text) override;
    void setVerdictHandler(VerdictHandler handler) override { m_verdict = std::move(handler); }
    // Answered once a paste under way has done changing the clipboard (its text going in, or the
    // user's coming back after the read).
    void whetherOnClipboard(const QString &text, QObject *context, std::function<void(bool)> done) override;
    bool tellsVerdicts() const override { return true; }
    // The quit this paster's chords wait for; none: chords are never held back.
    void setQuitGate(QuitGate *gate) { m_quitGate = gate; }

    bool isPasting() const { return m_stage != Stage::idle; }
    qsizetype queuedCount() const { return m_pasteQueue.size(); }

    // At quit, before the clipboard is handed on: texts still waiting are dropped, a text in
    // flight is cut short (no chord is posted any more, no read waited for), and `done` runs once
    // the user's clipboard is put back (at once when nothing is in flight or nothing was written).
    // Texts that arrive afterwards are not pasted.
    void finishPending(std::function<void()> done);

private:
    // Each text with whether its chord is posted: one accepted as left on the clipboard is not
    // pasted behind the user's back once they were told to paste it.
    struct Pending {
        QString text;
        bool postChord = true;
    };

    enum class Stage { idle, snapshotting, beforeChord, waitingForRead, restoring, leftOnClipboard };

    // The reads the board tells of, from whichever thread saw them.
    class ReadLog;
    struct SeenRead {
        quint64 paste = 0;
        PasteboardSelection selection = PasteboardSelection::clipboard;
        PasteboardWriting::Read read;
    };
    // The window a chord went to, and its process where the desktop says.
    struct ChordTarget {
        quint64 window = 0;
        std::optional<qint64> process;
    };
    // A text said to be left on the clipboard after its chord, while the clipboard still holds it.
    struct LeftText {
        quint64 paste = 0;
        QString text;
        QList<ClipboardSnapshot> snapshots;
        std::optional<ChordTarget> chordTarget;
        std::chrono::steady_clock::time_point chordAt;
    };

    struct ClipboardQuestion {
        QString text;
        QPointer<QObject> context;
        std::function<void(bool)> done;
    };

    PasteOutcome accept(const QString &text);
    void answerClipboardQuestions();
    void enqueue(const Pending &pending);
    void pasteNext();
    // Reads the selections still to save, one after the other, then writes the text.
    void takeSnapshots(QList<PasteboardSelection> pending);
    void writeText();
    void lendUsersClipboard();
    void postChord();
    // The read's bound is over, or the next text ends the wait: what reached the process by now
    // decides.
    void boundReached(bool nextTextWaits = false);
    // The target has had the time its owner waits for a verdict; a text waits behind it.
    bool givesWayToNext() const;
    void takeReads();
    void targetRead(const SeenRead &seen);
    // Whether a read is the paste's, by the chord's window and time.
    bool isTargetsRead(const PasteboardWriting::Read &read, const std::optional<ChordTarget> &chordTarget,
                       std::chrono::steady_clock::time_point chordAt) const;
    void lateRead(const SeenRead &seen);
    // Another program took the selection while the text was in flight: one that serves the same
    // text answers the target in our place.
    void lost(const SeenRead &seen);
    void tell(PasteVerdict verdict);
    // The chord reached no window that took the text: it stays on the clipboard, and who owns the
    // take is told.
    void leaveOnClipboard(const QString &why, std::chrono::milliseconds before);
    void afterWait(std::chrono::milliseconds wait, std::function<void()> then);
    // Puts back the saved selections still to restore, one after the other, then goes on.
    void restore(QList<ClipboardSnapshot> pending);
    void restoreOne(const ClipboardSnapshot &snapshot, const PasteboardContents &now);
    void putBack(const ClipboardSnapshot &snapshot);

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
    VerdictHandler m_verdict;
    // Tells the owner the target has not read yet, once.
    QTimer *m_stillWaiting;
    QuitGate *m_quitGate = nullptr;
    const std::shared_ptr<ReadLog> m_reads;
    bool m_finishing = false; // finishPending() was called: nothing more is pasted
    // Whether the board tells of reads of the text in flight, the window its chord went to, and
    // whether the program of that window has read it.
    bool m_readsSeen = false;
    std::optional<ChordTarget> m_chordTarget;
    std::chrono::steady_clock::time_point m_chordAt;
    // The target has had the still-waiting time to read it.
    bool m_pastStillWaiting = false;
    bool m_targetHasRead = false;
    // A clipboard manager serves the text in flight in our place: no read of the target's is seen.
    bool m_takenOver = false;
    // The text in flight's first verdict was told (pasted, not pasted or unconfirmed).
    bool m_told = false;
    std::optional<LeftText> m_left;
    // The text in flight, and what its selections held before it.
    Pending m_inFlight;
    QList<ClipboardSnapshot> m_snapshots;
    QList<ClipboardQuestion> m_clipboardQuestions;
};

} // namespace murvane
