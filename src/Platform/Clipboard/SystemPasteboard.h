#pragma once
// The desktop's CLIPBOARD and PRIMARY selections: written through QClipboard (needs a
// QGuiApplication; main thread only), read through an X11SelectionReader on a worker thread.

#include "Platform/PasteboardWriting.h"
#include "Platform/X11/X11SelectionReader.h"

namespace murvane {

class SystemPasteboard final : public PasteboardWriting {
public:
    explicit SystemPasteboard(SelectionReadBounds bounds = {});

    void read(PasteboardSelection selection, ReadScope scope, QObject *context, ReadDone done) override;
    void write(PasteboardSelection selection, const QList<PasteboardItem> &items) override;
    void writeString(PasteboardSelection selection, const QString &text) override;
    void clear(PasteboardSelection selection) override;
    // Where the desktop runs a clipboard manager, Qt hands the clipboard to it as the application
    // ends (the CLIPBOARD_MANAGER SAVE_TARGETS request). Without one, "xclip" takes it over and
    // serves it until another program takes the clipboard; this waits (briefly, bounded) for the
    // handover, so the clipboard is never empty in between.
    void keepAfterQuit() override;

private:
    X11SelectionReader m_reader;
};

} // namespace murvane
