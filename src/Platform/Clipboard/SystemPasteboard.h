#pragma once
// The desktop's CLIPBOARD and PRIMARY selections (needs a QGuiApplication; main thread only). On
// X11 what we write is held by an X11SelectionServer, which answers every program at once whatever
// the main thread does and tells who read a paste's text and when; elsewhere through QClipboard.
// Others' selections are read through an X11SelectionReader on a worker thread.

#include "Platform/PasteboardWriting.h"
#include "Platform/X11/X11SelectionReader.h"
#include "Platform/X11/X11SelectionServer.h"

#include <QDeadlineTimer>
#include <QMimeData>
#include <QPointer>

#include <cstdint>

namespace murvane {

class SystemPasteboard final : public PasteboardWriting {
public:
    explicit SystemPasteboard(SelectionReadBounds bounds = {});
    ~SystemPasteboard() override;

    void read(PasteboardSelection selection, ReadScope scope, QObject *context, ReadDone done) override;
    void write(PasteboardSelection selection, const QList<PasteboardItem> &items) override;
    void writeString(PasteboardSelection selection, const QString &text) override;
    void clear(PasteboardSelection selection) override;
    // Seen by the selection server as each request arrives.
    bool writeStringSeeingReads(PasteboardSelection selection, const QString &text, ReadSeen read) override;
    // By the X client the ids belong to.
    bool sameClient(quint64 window, quint64 other) const override;
    // By the X server's word (the X-Resource extension's client ids).
    std::optional<qint64> processOf(quint64 window) const override;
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
    std::optional<PasteboardItem> ownWrite(PasteboardSelection selection) const;
    // What the clipboard holds of ours (written here or copied in the app's window), and the
    // window that holds it.
    std::optional<std::pair<PasteboardItem, std::uint32_t>> ourClipboard() const;
    bool ownsClipboardNow() const;
    bool serve(PasteboardSelection selection, const QList<PasteboardItem> &items,
               X11SelectionServer::ReadSeen reads = {});
    void noteWrite(PasteboardSelection selection);
    // Keeps what the clipboard holds of ours ready for a quit that cannot wait for this thread.
    void prepareHandOver();
    void startKeeper(QDeadlineTimer deadline, QObject *context, std::function<void()> done);

    X11SelectionReader m_reader;
    // Under X11.
    std::unique_ptr<X11SelectionServer> m_server;
    QObject m_relay; // follows the clipboard's changes for the hand-over
    std::optional<QList<PasteboardItem>> m_lentFrom;
    // Without the server: the last data written to CLIPBOARD and PRIMARY (Qt deletes it once
    // replaced), and the window Qt holds selections with.
    QPointer<const QMimeData> m_written[2];
    std::uint32_t m_ownerWindow = 0;
};

} // namespace murvane
