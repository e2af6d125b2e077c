#include "Injection/TextPaster.h"

#include "Support/Log.h"
#include "Support/MainThread.h"
#include "Support/UnicodeText.h"

#include <QThread>
#include <QTimer>

namespace murvane {

namespace {

QString yesNo(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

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

bool TextPaster::paste(const QString &text)
{
    const bool canPost = m_poster->canPostEvents();
    Log::paste().notice(QStringLiteral("paste() entry: canPostEvents=%1 len=%2")
                            .arg(yesNo(canPost))
                            .arg(UnicodeText::graphemeCount(text)));
    if (!canPost) {
        // Goes ahead regardless: the text then stays on the clipboard for the user to paste.
        Log::paste().notice(QStringLiteral(
            "⚠️ canPostEvents=false — no XTest display and /dev/uinput is not writable: the "
            "paste keys cannot be sent. Give this user write access to /dev/uinput (or run "
            "under X11); the text will be left on the clipboard."));
    }
    if (text.isEmpty()) {
        Log::paste().notice(QStringLiteral("paste() skipped: empty text"));
        return false;
    }
    if (QThread::currentThread() == thread())
        enqueue(text);
    else
        postTo(this, [this, text] { enqueue(text); });
    return true;
}

void TextPaster::enqueue(const QString &text)
{
    m_pasteQueue.append(text);
    if (!m_isPasting)
        pasteNext();
}

void TextPaster::pasteNext()
{
    if (m_pasteQueue.isEmpty()) {
        m_isPasting = false;
        return;
    }
    m_isPasting = true;
    const QString text = m_pasteQueue.takeFirst();

    const ClipboardSnapshot snapshot = ClipboardSnapshot::capture(*m_board);
    m_board->clearContents();
    m_board->writeString(text);
    const qint64 writtenCount = m_board->changeCount();
    Log::paste().notice(QStringLiteral("wrote pasteboard (changeCount=%1)").arg(writtenCount));

    QTimer::singleShot(m_timings.chordDelay, this,
                       [this, snapshot, writtenCount] { postChord(snapshot, writtenCount); });
}

void TextPaster::postChord(const ClipboardSnapshot &snapshot, qint64 writtenCount)
{
    const bool posted = m_poster->postPasteChord();
    if (posted) {
        Log::paste().notice(QStringLiteral("posted Ctrl+V"));
    } else {
        // Restoring now would take the text away with nothing pasted: leave it for the user.
        Log::paste().error(QStringLiteral(
            "could not post the paste keys: the text stays on the clipboard (no restore)"));
    }
    QTimer::singleShot(m_timings.restoreDelay, this, [this, posted, snapshot, writtenCount] {
        if (posted)
            restore(snapshot, writtenCount);
        pasteNext();
    });
}

void TextPaster::restore(const ClipboardSnapshot &snapshot, qint64 writtenCount)
{
    if (m_board->changeCount() != writtenCount) {
        Log::paste().notice(QStringLiteral("restore decision: skipped (clipboard changed by user)"));
        return;
    }
    Log::paste().notice(QStringLiteral("restore decision: restored original clipboard"));
    m_board->clearContents();
    if (!snapshot.items.isEmpty())
        m_board->write(snapshot.items);
}

} // namespace murvane
