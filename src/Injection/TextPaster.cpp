#include "Injection/TextPaster.h"

#include "Support/Log.h"
#include "Support/MainThread.h"
#include "Support/UnicodeText.h"

#include <QThread>
#include <QTimer>

namespace murvane {

TextPaster::TextPaster(std::shared_ptr<PasteboardWriting> board,
                       std::shared_ptr<PasteKeyPosting> poster, Timings timings, QObject *parent)
    : QObject(parent), m_board(std::move(board)), m_poster(std::move(poster)), m_timings(timings)
{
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
    m_pasteQueue.append(pending);
    if (!m_isPasting)
        pasteNext();
}

void TextPaster::finishPending(std::function<void()> done)
{
    if (!m_pasteQueue.isEmpty()) {
        Log::paste().notice(QStringLiteral("quit: %1 text(s) waiting to be pasted were dropped").arg(m_pasteQueue.size()));
        m_pasteQueue.clear();
    }
    if (!m_isPasting) {
        done();
        return;
    }
    m_whenIdle = std::move(done);
}

void TextPaster::pasteNext()
{
    if (m_pasteQueue.isEmpty()) {
        m_isPasting = false;
        if (m_whenIdle)
            std::exchange(m_whenIdle, nullptr)();
        return;
    }
    m_isPasting = true;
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
                  [this, selection, pending](const PasteboardContents &contents) {
                      m_snapshots.append(ClipboardSnapshot::of(selection, contents));
                      takeSnapshots(pending);
                  });
}

void TextPaster::writeText()
{
    for (const ClipboardSnapshot &snapshot : std::as_const(m_snapshots))
        m_board->writeString(snapshot.selection, m_inFlight.text);
    Log::paste().notice(QStringLiteral("wrote pasteboard"));
    if (!m_inFlight.postChord) {
        Log::paste().notice(QStringLiteral("no paste keys reach the focused window: the text is left on the clipboard"));
        QTimer::singleShot(0, this, &TextPaster::pasteNext);
        return;
    }
    QTimer::singleShot(m_timings.chordDelay, this, &TextPaster::postChord);
}

void TextPaster::postChord()
{
    const bool posted = m_poster->postPasteChord();
    if (posted) {
        Log::paste().notice(QStringLiteral("posted the paste chord"));
    } else {
        // Restoring now would take the text away with nothing pasted: leave it for the user.
        Log::paste().error(QStringLiteral(
            "could not post the paste keys: the text stays on the clipboard (no restore)"));
        if (m_notPasted)
            m_notPasted(m_inFlight.text);
    }
    QTimer::singleShot(m_timings.restoreDelay, this, [this, posted] {
        if (posted)
            restore(m_snapshots);
        else
            pasteNext();
    });
}

void TextPaster::restore(QList<ClipboardSnapshot> pending)
{
    if (pending.isEmpty()) {
        pasteNext();
        return;
    }
    const ClipboardSnapshot snapshot = pending.takeFirst();
    m_board->read(snapshot.selection, PasteboardWriting::ReadScope::textOnly, this,
                  [this, snapshot, pending](const PasteboardContents &now) {
                      restoreOne(snapshot, now);
                      restore(pending);
                  });
}

void TextPaster::restoreOne(const ClipboardSnapshot &snapshot, const PasteboardContents &now)
{
    const QString which = snapshot.selection == PasteboardSelection::primary ? QStringLiteral(" (primary)") : QString();
    if (now.text() != m_inFlight.text) {
        Log::paste().notice(QStringLiteral("restore decision: skipped (clipboard changed by user)") + which);
        return;
    }
    if (!snapshot.items.isEmpty()) {
        m_board->write(snapshot.selection, snapshot.items);
    } else if (snapshot.hadOwner) {
        // Its owner did not answer in time: emptying it would lose what it held for good.
        Log::paste().notice(QStringLiteral("restore decision: skipped (the previous contents could not be read)") + which);
        return;
    } else {
        m_board->clear(snapshot.selection);
    }
    Log::paste().notice(QStringLiteral("restore decision: restored original clipboard") + which);
}

} // namespace murvane
