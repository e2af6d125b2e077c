/*
 * Keeps each selection in a map, as a record of owner, silence, items, whether this process wrote
 * it, and an optional read observer. The app's writes replace the record and bump the change
 * count, while the test helpers replace it without counting. A read copies the contents at call
 * time and delivers them later through postTo, so changes made afterwards never reach it.
 */
#include "testlib/FakePasteboard.h"

#include "Support/MainThread.h"

#include <QTimer>

namespace murvane::test {

const QString FakePasteboard::textType = QStringLiteral("text/plain;charset=utf-8");

void FakePasteboard::read(PasteboardSelection selection, ReadScope scope, QObject *context, ReadDone done)
{
    // operator[] inserts an empty record for a selection never written, which reads as no owner
    // and no items.
    const Selection &held = m_selections[selection];
    PasteboardContents contents{held.hasOwner, held.silent ? QList<PasteboardItem>{} : held.items, held.silent};
    if (held.ours)
        ++readsOfOwnWrite;
    // A text-only read keeps just the text, rewrapped as one UTF-8 plain-text item, or no items
    // when there is none.
    if (scope == ReadScope::textOnly) {
        const std::optional<QString> text = contents.text();
        contents.items.clear();
        if (text)
            contents.items.append(PasteboardItem{{textType, text->toUtf8()}});
    }
    postTo(context, [contents, done = std::move(done)] { done(contents); });
}

void FakePasteboard::write(PasteboardSelection selection, const QList<PasteboardItem> &items)
{
    // An empty write leaves the board and the change count untouched.
    if (items.isEmpty())
        return;
    m_selections[selection] = {true, false, items, true};
    ++m_changes;
}

void FakePasteboard::clear(PasteboardSelection selection)
{
    m_selections[selection] = {};
    ++m_changes;
}

void FakePasteboard::writeString(PasteboardSelection selection, const QString &text)
{
    m_selections[selection] = {true, false, {PasteboardItem{{textType, text.toUtf8()}}}, true};
    ++m_changes;
    if (onWriteString)
        onWriteString();
}

bool FakePasteboard::writeStringSeeingReads(PasteboardSelection selection, const QString &text, ReadSeen read)
{
    writeString(selection, text);
    // Set after writeString, because writeString replaces the whole record.
    m_selections[selection].read = std::move(read);
    return true;
}

QString FakePasteboard::readByTarget(PasteboardSelection selection, std::optional<quint64> requestor, bool answered)
{
    const Selection &held = m_selections[selection];
    if (held.read)
        held.read({requestor, std::chrono::steady_clock::now(), answered, false,
                   requestor ? processOf(*requestor) : std::nullopt});
    // The observer is told even when unanswered; the requestor then gets an empty string.
    return answered ? text(selection) : QString();
}

void FakePasteboard::copyFromElsewhere(const QList<PasteboardItem> &items, PasteboardSelection selection)
{
    // Not counted as a change and not ours; any read observer goes with the old record.
    m_selections[selection] = {!items.isEmpty(), false, items};
}

void FakePasteboard::takenOverAsIs(PasteboardSelection selection)
{
    Selection &held = m_selections[selection];
    const ReadSeen told = std::exchange(held.read, nullptr);
    held.ours = false;
    if (told)
        told({std::nullopt, std::chrono::steady_clock::now(), false, true});
}

void FakePasteboard::takenBySilentOwner(PasteboardSelection selection)
{
    m_selections[selection] = {true, true, {}};
}

QString FakePasteboard::text(PasteboardSelection selection) const
{
    const QList<PasteboardItem> held = items(selection);
    if (held.size() != 1 || held.first().size() != 1 || held.first().first().first != textType)
        return {};
    return QString::fromUtf8(held.first().first().second);
}

void FakePasteboard::keepAfterQuit(std::chrono::milliseconds, QObject *context, std::function<void()> done)
{
    // The lent items go back only while the clipboard still holds a string written with an
    // observer; an empty list clears instead, because write ignores empty lists.
    if (const auto lent = std::exchange(lentFrom, std::nullopt); lent && m_selections[PasteboardSelection::clipboard].read) {
        if (lent->isEmpty())
            clear(PasteboardSelection::clipboard);
        else
            write(PasteboardSelection::clipboard, *lent);
    }
    keptAtQuit = items();
    if (onKept)
        onKept(*keptAtQuit);
    // done runs after keeperDelay on context's thread, even at zero delay never within this call.
    QTimer::singleShot(keeperDelay, context, std::move(done));
}

} // namespace murvane::test
