#pragma once
// The desktop's CLIPBOARD and PRIMARY selections: written through QClipboard (needs a
// QGuiApplication; main thread only), read through an X11SelectionReader on a worker thread.

#include "Platform/PasteboardWriting.h"
#include "Platform/X11/X11SelectionReader.h"

#include <QDeadlineTimer>
#include <QMimeData>
#include <QPointer>

#include <cstdint>

namespace murvane {

class SystemPasteboard final : public PasteboardWriting {
public:
    explicit SystemPasteboard(SelectionReadBounds bounds = {});

    void read(PasteboardSelection selection, ReadScope scope, QObject *context, ReadDone done) override;
    void write(PasteboardSelection selection, const QList<PasteboardItem> &items) override;
    void writeString(PasteboardSelection selection, const QString &text) override;
    void clear(PasteboardSelection selection) override;
    // Seen as Qt asks the text for another program's selection request.
    bool writeStringSeeingReads(PasteboardSelection selection, const QString &text, QObject *context,
                                ReadSeen read) override;
    // By the X client the ids belong to.
    bool sameClient(quint64 window, quint64 other) const override;
    bool holdsOwnWrite(PasteboardSelection selection) const override;
    void lendClipboard(std::optional<QList<PasteboardItem>> usersItems) override;
    // Asks the desktop's clipboard manager to save the clipboard (its SAVE_TARGETS request) for a
    // part of `limit`, then lets it go; where no manager runs or it does not confirm in time,
    // "xclip" takes it over and serves it until another program takes the clipboard (the text
    // only). PRIMARY is let go as any X program's is, so Qt asks nobody about anything as the
    // application ends.
    void keepAfterQuit(std::chrono::milliseconds limit, QObject *context, std::function<void()> done) override;

private:
    // What this process wrote to the selection, while it still holds it (by the server's word).
    const QMimeData *ownWrite(PasteboardSelection selection) const;
    void noteWrite(PasteboardSelection selection);
    void startKeeper(QDeadlineTimer deadline, QObject *context, std::function<void()> done);

    X11SelectionReader m_reader;
    std::optional<QList<PasteboardItem>> m_lentFrom;
    // The last data written to CLIPBOARD and PRIMARY (Qt deletes it once replaced), and the window
    // Qt holds selections with.
    QPointer<const QMimeData> m_written[2];
    std::uint32_t m_ownerWindow = 0;
};

} // namespace murvane
