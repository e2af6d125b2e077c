#include "Injection/TextPaster.h"

#include "Support/Log.h"
#include "Support/MainThread.h"
#include "Support/UnicodeText.h"

#include <QThread>
#include <QTimer>

#include <mutex>

namespace murvane {

using Clock = std::chrono::steady_clock;

class TextPaster::ReadLog {
public:
    explicit ReadLog(TextPaster *paster) : m_paster(paster) {}

    // Any thread.
    void add(const SeenRead &seen)
    {
        std::lock_guard lock(m_mutex);
        if (!m_paster)
            return;
        m_seen.append(seen);
        // One wake-up for what arrives together.
        if (m_seen.size() == 1)
            QMetaObject::invokeMethod(m_paster, [paster = m_paster] { paster->takeReads(); }, Qt::QueuedConnection);
    }
    QList<SeenRead> take()
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_seen, {});
    }
    void detach()
    {
        std::lock_guard lock(m_mutex);
        m_paster = nullptr;
    }

private:
    std::mutex m_mutex;
    TextPaster *m_paster;
    QList<SeenRead> m_seen;
};

TextPaster::TextPaster(std::shared_ptr<PasteboardWriting> board,
                       std::shared_ptr<PasteKeyPosting> poster, Timings timings, QObject *parent)
    : QObject(parent), m_board(std::move(board)), m_poster(std::move(poster)), m_timings(timings),
      m_wait(new QTimer(this)), m_stillWaiting(new QTimer(this)), m_reads(std::make_shared<ReadLog>(this))
{
    m_wait->setSingleShot(true);
    connect(m_wait, &QTimer::timeout, this, [this] { std::exchange(m_afterWait, nullptr)(); });
    m_stillWaiting->setSingleShot(true);
    connect(m_stillWaiting, &QTimer::timeout, this, [this] {
        // What reached the process by now counts first.
        takeReads();
        if (m_stage != Stage::waitingForRead)
            return;
        m_pastStillWaiting = true;
        if (!m_told)
            tell(PasteVerdict::stillWaiting);
        if (givesWayToNext())
            boundReached(true);
    });
}

TextPaster::~TextPaster()
{
    // The board may tell of a read from another thread until its text is replaced.
    m_reads->detach();
}

TextPaster::TextPaster(std::shared_ptr<PasteboardWriting> board,
                       std::shared_ptr<PasteKeyPosting> poster, QObject *parent)
    : TextPaster(std::move(board), std::move(poster), Timings{}, parent)
{
}

PasteOutcome TextPaster::paste(const QString &text)
{
    if (text.isEmpty()) {
        Log::paste().notice(QStringLiteral("paste() skipped: empty text"));
        return PasteOutcome::refused;
    }
    if (QThread::currentThread() != thread()) {
        // The poster is asked on the main thread, where the text goes on.
        postTo(this, [this, text] { (void)accept(text); });
        return PasteOutcome::pasting;
    }
    return accept(text);
}

PasteOutcome TextPaster::leaveOnClipboard(const QString &text)
{
    if (text.isEmpty())
        return PasteOutcome::refused;
    if (QThread::currentThread() != thread()) {
        postTo(this, [this, text] { enqueue({text, false}); });
        return PasteOutcome::leftOnClipboard;
    }
    Log::paste().notice(QStringLiteral("paste() entry: no chord, the text is left on the clipboard len=%1")
                            .arg(UnicodeText::graphemeCount(text)));
    enqueue({text, false});
    return PasteOutcome::leftOnClipboard;
}

PasteOutcome TextPaster::accept(const QString &text)
{
    const PasteRoute route = m_poster->route();
    Log::paste().notice(QStringLiteral("paste() entry: path=%1 (%2) len=%3")
                            .arg(pastePathName(route.path), route.reason)
                            .arg(UnicodeText::graphemeCount(text)));
    // Written all the same: the text then waits on the clipboard for the user to paste.
    const bool postChord = route.path != PastePath::none;
    enqueue({text, postChord});
    return postChord ? PasteOutcome::pasting : PasteOutcome::leftOnClipboard;
}

void TextPaster::enqueue(const Pending &pending)
{
    if (m_finishing) {
        // A take that ends after the quit began: its text is in the history, not at the cursor.
        Log::paste().notice(QStringLiteral("quit: a text that arrived after the quit began is not pasted"));
        return;
    }
    m_pasteQueue.append(pending);
    if (m_stage == Stage::idle) {
        pasteNext();
    } else if (m_stage == Stage::leftOnClipboard && m_wait->isActive()) {
        // Left there for the user already (the chord could not be posted): no need to hold it.
        afterWait(std::chrono::milliseconds(0), [this] { pasteNext(); });
    } else if (givesWayToNext()) {
        // In a later turn: the owner may be handing over this very text.
        QTimer::singleShot(0, this, [this, paste = m_paste] {
            if (paste == m_paste && givesWayToNext())
                boundReached(true);
        });
    }
}

bool TextPaster::givesWayToNext() const
{
    return m_stage == Stage::waitingForRead && !m_targetHasRead && m_pastStillWaiting && !m_pasteQueue.isEmpty();
}

void TextPaster::whetherOnClipboard(const QString &text, QObject *context, std::function<void(bool)> done)
{
    m_clipboardQuestions.append({text, context, std::move(done)});
    answerClipboardQuestions();
}

void TextPaster::answerClipboardQuestions()
{
    const bool settling = m_stage == Stage::snapshotting || m_stage == Stage::beforeChord || m_stage == Stage::restoring
        || (m_stage == Stage::waitingForRead && m_targetHasRead);
    if (settling)
        return;
    for (ClipboardQuestion &question : std::exchange(m_clipboardQuestions, {})) {
        if (!question.context)
            continue;
        m_board->read(PasteboardSelection::clipboard, PasteboardWriting::ReadScope::textOnly, question.context,
                      [text = question.text, done = std::move(question.done)](const PasteboardContents &now) {
                          done(now.text() == text);
                      });
    }
}

void TextPaster::afterWait(std::chrono::milliseconds wait, std::function<void()> then)
{
    m_afterWait = std::move(then);
    m_wait->start(wait);
}

void TextPaster::finishPending(std::function<void()> done)
{
    if (!m_pasteQueue.isEmpty()) {
        Log::paste().notice(QStringLiteral("quit: %1 text(s) waiting to be pasted were dropped").arg(m_pasteQueue.size()));
        m_pasteQueue.clear();
    }
    m_finishing = true;
    m_whenIdle = std::move(done);
    m_left.reset();
    switch (m_stage) {
    case Stage::restoring:
        return; // done once the restore is
    case Stage::idle:
    case Stage::snapshotting:
    case Stage::leftOnClipboard:
        // Nothing of the user's was replaced, or the text is left on purpose.
        ++m_paste;
        m_wait->stop();
        pasteNext();
        return;
    case Stage::beforeChord:
    case Stage::waitingForRead:
        ++m_paste;
        m_wait->stop();
        m_stillWaiting->stop();
        Log::paste().notice(QStringLiteral("quit: the paste in flight is cut short; the clipboard is put back now"));
        restore(m_snapshots);
        return;
    }
}

void TextPaster::pasteNext()
{
    m_wait->stop();
    m_stillWaiting->stop();
    if (m_pasteQueue.isEmpty()) {
        m_stage = Stage::idle;
        answerClipboardQuestions();
        if (m_whenIdle)
            std::exchange(m_whenIdle, nullptr)();
        return;
    }
    m_stage = Stage::snapshotting;
    ++m_paste;
    // Its text is about to be replaced: no read of it can come any more.
    m_left.reset();
    m_inFlight = m_pasteQueue.takeFirst();
    m_snapshots.clear();
    // xterm and its kin paste PRIMARY: the text goes there too, and PRIMARY is saved as well.
    QList<PasteboardSelection> selections{PasteboardSelection::clipboard};
    if (m_inFlight.postChord && m_poster->pasteSelection() == PasteboardSelection::primary)
        selections.append(PasteboardSelection::primary);
    takeSnapshots(selections);
}

void TextPaster::takeSnapshots(QList<PasteboardSelection> pending)
{
    if (pending.isEmpty()) {
        writeText();
        return;
    }
    const PasteboardSelection selection = pending.takeFirst();
    m_board->read(selection, PasteboardWriting::ReadScope::everything, this,
                  [this, paste = m_paste, selection, pending](const PasteboardContents &contents) {
                      if (paste != m_paste)
                          return;
                      m_snapshots.append(ClipboardSnapshot::of(selection, contents));
                      takeSnapshots(pending);
                  });
}

void TextPaster::writeText()
{
    m_readsSeen = false;
    m_chordTarget.reset();
    m_pastStillWaiting = false;
    m_targetHasRead = false;
    m_takenOver = false;
    m_told = false;
    for (const ClipboardSnapshot &snapshot : std::as_const(m_snapshots)) {
        const bool seen = m_board->writeStringSeeingReads(
            snapshot.selection, m_inFlight.text,
            [reads = m_reads, paste = m_paste, selection = snapshot.selection](const PasteboardWriting::Read &read) {
                reads->add({paste, selection, read});
            });
        m_readsSeen = m_readsSeen || seen;
    }
    Log::paste().notice(QStringLiteral("wrote pasteboard"));
    if (!m_inFlight.postChord) {
        Log::paste().notice(QStringLiteral("no paste keys reach the focused window: the text is left on the clipboard"));
        m_stage = Stage::leftOnClipboard;
        answerClipboardQuestions();
        afterWait(std::chrono::milliseconds(0), [this] { pasteNext(); });
        return;
    }
    lendUsersClipboard();
    m_stage = Stage::beforeChord;
    afterWait(m_timings.chordDelay, [this] { postChord(); });
}

void TextPaster::lendUsersClipboard()
{
    // Until it is put back, a hand-over at quit keeps the user's clipboard, not this text.
    const ClipboardSnapshot &clipboard = m_snapshots.first();
    m_board->lendClipboard(clipboard.items.isEmpty() && clipboard.hadOwner ? std::nullopt
                                                                          : std::optional(clipboard.items));
}

void TextPaster::postChord()
{
    bool posted = false;
    // Whatever reaches us from now on may be the chord's doing.
    m_chordAt = Clock::now();
    const auto post = [&] { posted = m_poster->postPasteChord(); };
    const bool beforeQuit = m_quitGate ? m_quitGate->unlessQuitting(post) : (post(), true);
    if (!beforeQuit) {
        // The clipboard may be on its way to a keeper already: the user's goes back, nothing is pasted.
        Log::paste().notice(QStringLiteral("quit began before the paste chord: none posted; the clipboard is put back"));
        m_finishing = true;
        m_pasteQueue.clear();
        restore(m_snapshots);
        return;
    }
    if (!posted) {
        Log::paste().error(QStringLiteral(
            "could not post the paste keys: the text stays on the clipboard (no restore)"));
        leaveOnClipboard(QString(), m_timings.readBound);
        return;
    }
    if (const std::optional<quint64> window = m_poster->chordTarget())
        m_chordTarget = ChordTarget{*window, m_readsSeen ? m_board->processOf(*window) : std::nullopt};
    Log::paste().notice(QStringLiteral("posted the paste chord"));
    // Only reads from now on can be the target's: a clipboard manager reads the text as it is written.
    m_stage = Stage::waitingForRead;
    answerClipboardQuestions();
    m_readBound = QDeadlineTimer(m_timings.readBound);
    afterWait(m_timings.readBound, [this] { boundReached(); });
    if (!m_readsSeen)
        tell(PasteVerdict::pasted); // nothing better to go by than the chord
    else if (m_takenOver)
        tell(PasteVerdict::unconfirmed);
    // Told, or not: past it, a text that waits ends the wait.
    m_stillWaiting->start(m_timings.stillWaiting);
}

void TextPaster::tell(PasteVerdict verdict)
{
    if (verdict != PasteVerdict::stillWaiting)
        m_told = true;
    if (m_verdict)
        m_verdict(m_inFlight.text, verdict);
}

void TextPaster::boundReached(bool nextTextWaits)
{
    // A read that reached the process in time counts, however late this thread gets to it.
    takeReads();
    if (m_stage != Stage::waitingForRead || m_targetHasRead)
        return; // the restore is under way
    const QString when = nextTextWaits ? QStringLiteral("now, as the next text waits") : QStringLiteral("after the bound");
    if (nextTextWaits)
        m_wait->stop();
    if (m_takenOver) {
        // The target had the bound to read it from the program that took it over.
        Log::paste().notice(QStringLiteral("the text was served by the program that took the clipboard over: restoring ")
                            + when);
        restore(m_snapshots);
        return;
    }
    if (!m_readsSeen) {
        Log::paste().notice(QStringLiteral("reads of the text cannot be seen here: restoring ") + when);
        restore(m_snapshots);
        return;
    }
    // Restoring now would take the text away with nothing pasted: leave it for the user.
    m_left = LeftText{m_paste, m_inFlight.text, m_snapshots, m_chordTarget, m_chordAt};
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_chordAt);
    leaveOnClipboard(nextTextWaits
                         ? QStringLiteral("the window that got the paste chord had not read the text when the next "
                                          "one came, %1 ms after the chord: the text stays on the clipboard "
                                          "(no restore)")
                               .arg(waited.count())
                         : QStringLiteral("the window that got the paste chord did not read the text within %1 ms: "
                                          "the text stays on the clipboard (no restore)")
                               .arg(m_timings.readBound.count()),
                     std::chrono::milliseconds(0));
}

void TextPaster::leaveOnClipboard(const QString &why, std::chrono::milliseconds before)
{
    if (!why.isEmpty())
        Log::paste().error(why);
    m_board->lendClipboard(std::nullopt);
    m_stage = Stage::leftOnClipboard;
    answerClipboardQuestions();
    tell(PasteVerdict::notPasted);
    afterWait(before, [this] { pasteNext(); });
}

void TextPaster::takeReads()
{
    for (const SeenRead &seen : m_reads->take())
        targetRead(seen);
}

bool TextPaster::isTargetsRead(const PasteboardWriting::Read &read, const std::optional<ChordTarget> &chordTarget,
                               Clock::time_point chordAt) const
{
    // Before the chord: a clipboard manager or a compositor's bridge, which read every new clipboard.
    if (read.at < chordAt)
        return false;
    // Where either side is unknown, any read is taken for the target's: nothing better to go by.
    // The target's connection, or another of its process (a program that reads on a connection of
    // its own); where the processes are not known, only the first.
    const auto sameProgram = [&] {
        return m_board->sameClient(*read.requestor, chordTarget->window)
            || (read.requestorProcess && chordTarget->process && *read.requestorProcess == *chordTarget->process);
    };
    if (read.requestor && chordTarget && !sameProgram()) {
        Log::paste().notice(QStringLiteral("the text was read by another program than the paste's target (window 0x%1, "
                                           "process %2): not counted")
                                .arg(*read.requestor, 0, 16)
                                .arg(read.requestorProcess ? QString::number(*read.requestorProcess)
                                                           : QStringLiteral("unknown")));
        return false;
    }
    if (!read.answered) {
        Log::paste().notice(QStringLiteral("the paste's target asked for the text but was gone before the answer: "
                                           "not counted"));
        return false;
    }
    return true;
}

void TextPaster::targetRead(const SeenRead &seen)
{
    if (seen.read.lost) {
        lost(seen);
        return;
    }
    if (m_left && seen.paste == m_left->paste && (m_stage == Stage::idle || m_stage == Stage::leftOnClipboard)) {
        lateRead(seen);
        return;
    }
    if (seen.paste != m_paste || m_stage != Stage::waitingForRead)
        return;
    if (!isTargetsRead(seen.read, m_chordTarget, m_chordAt))
        return;
    if (!m_targetHasRead) {
        m_targetHasRead = true;
        Log::paste().notice(QStringLiteral("the paste's target read the text%1 (%2 ms after the chord)")
                                .arg(seen.selection == PasteboardSelection::primary ? QStringLiteral(" (primary)") : QString())
                                .arg(std::chrono::duration_cast<std::chrono::milliseconds>(seen.read.at - m_chordAt).count()));
        if (!m_told)
            tell(PasteVerdict::pasted);
    }
    const auto left = std::chrono::milliseconds(m_readBound.remainingTime());
    afterWait(std::min(m_timings.afterRead, left), [this] { restore(m_snapshots); });
}

void TextPaster::lateRead(const SeenRead &seen)
{
    // A clipboard manager reads whatever is left there: only the chord's window counts now.
    if (!seen.read.requestor || !m_left->chordTarget || !isTargetsRead(seen.read, m_left->chordTarget, m_left->chordAt))
        return;
    const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(seen.read.at - m_left->chordAt);
    if (after > m_timings.lateRead)
        return; // the user pasting it, as told
    const LeftText left = *std::exchange(m_left, std::nullopt);
    Log::paste().notice(QStringLiteral("the paste's target read the text after all (%1 ms after the chord): "
                                       "the user's clipboard comes back")
                            .arg(after.count()));
    m_stage = Stage::waitingForRead;
    m_inFlight = {left.text, true};
    m_snapshots = left.snapshots;
    m_chordTarget = left.chordTarget;
    m_chordAt = left.chordAt;
    m_targetHasRead = true;
    // More reads of this paste may follow.
    m_readBound = QDeadlineTimer(m_timings.afterRead);
    lendUsersClipboard();
    tell(PasteVerdict::pastedAfterAll);
    afterWait(m_timings.afterRead, [this] { restore(m_snapshots); });
}

void TextPaster::lost(const SeenRead &seen)
{
    const auto inFlight = [this, paste = seen.paste] {
        return paste == m_paste && (m_stage == Stage::beforeChord || m_stage == Stage::waitingForRead) && !m_targetHasRead;
    };
    // Only the selection the target pastes from: a manager may take PRIMARY along for its own ends.
    if (!inFlight() || m_takenOver || seen.selection != m_snapshots.last().selection)
        return;
    m_board->read(seen.selection, PasteboardWriting::ReadScope::textOnly, this,
                  [this, inFlight](const PasteboardContents &now) {
                      if (!inFlight() || m_takenOver)
                          return;
                      if (now.text() != m_inFlight.text) {
                          Log::paste().notice(QStringLiteral("another program took the clipboard during the paste with "
                                                             "other contents"));
                          return;
                      }
                      m_takenOver = true;
                      Log::paste().notice(QStringLiteral(
                          "another program (a clipboard manager) took the text over before the paste's target read it: "
                          "the target reads it there, so whether it was pasted cannot be seen"));
                      if (m_stage == Stage::waitingForRead)
                          tell(PasteVerdict::unconfirmed);
                  });
}

void TextPaster::restore(QList<ClipboardSnapshot> pending)
{
    m_stage = Stage::restoring;
    if (pending.isEmpty()) {
        m_board->lendClipboard(std::nullopt);
        pasteNext();
        return;
    }
    const ClipboardSnapshot snapshot = pending.takeFirst();
    // Still our write: nobody changed it, and no read back (which our own thread would answer).
    if (m_board->holdsOwnWrite(snapshot.selection)) {
        putBack(snapshot);
        restore(pending);
        return;
    }
    m_board->read(snapshot.selection, PasteboardWriting::ReadScope::textOnly, this,
                  [this, snapshot, pending](const PasteboardContents &now) {
                      restoreOne(snapshot, now);
                      restore(pending);
                  });
}

void TextPaster::restoreOne(const ClipboardSnapshot &snapshot, const PasteboardContents &now)
{
    const QString which = snapshot.selection == PasteboardSelection::primary ? QStringLiteral(" (primary)") : QString();
    // Another program holds it: a clipboard manager that serves our text again is no change.
    if (now.text() == m_inFlight.text) {
        putBack(snapshot);
        return;
    }
    if (now.timedOut && !now.text()) {
        Log::paste().notice(QStringLiteral("restore decision: skipped (its new owner did not answer in time)") + which);
        return;
    }
    Log::paste().notice(QStringLiteral("restore decision: skipped (clipboard changed by user)") + which);
}

void TextPaster::putBack(const ClipboardSnapshot &snapshot)
{
    const QString which = snapshot.selection == PasteboardSelection::primary ? QStringLiteral(" (primary)") : QString();
    if (!snapshot.items.isEmpty()) {
        m_board->write(snapshot.selection, snapshot.items);
        if (!snapshot.unread.isEmpty()) {
            // Only what was read can come back: the rest is named, never said to be restored.
            Log::paste().notice(QStringLiteral("restore decision: restored the original clipboard's types that could be "
                                               "read (%1 of %2); not read in time, so lost: %3")
                                    .arg(snapshot.items.first().size())
                                    .arg(snapshot.items.first().size() + snapshot.unread.size())
                                    .arg(snapshot.unread.join(QStringLiteral(", ")))
                                + which);
            return;
        }
    } else if (snapshot.hadOwner) {
        // Its owner did not answer in time: emptying it would lose what it held for good.
        Log::paste().notice(QStringLiteral("restore decision: skipped (the previous contents could not be read in time)")
                            + which);
        return;
    } else {
        m_board->clear(snapshot.selection);
    }
    Log::paste().notice(QStringLiteral("restore decision: restored original clipboard") + which);
}

} // namespace murvane
