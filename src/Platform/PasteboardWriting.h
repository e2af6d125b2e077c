#pragma once
// The clipboard as the paster sees it: read everything, write everything back, and tell
// whether anyone wrote it since.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace murvane {

// One clipboard item: its types (MIME names) with their bytes, in the owner's order.
using PasteboardItem = QList<QPair<QString, QByteArray>>;

class PasteboardWriting {
public:
    virtual ~PasteboardWriting() = default;

    // One entry per item; a type whose data cannot be read is left out of its item.
    virtual QList<PasteboardItem> readItems() const = 0;
    // Adds the items with all their types; does not clear first.
    virtual void write(const QList<PasteboardItem> &items) = 0;
    virtual void clearContents() = 0;
    // One plain-text string.
    virtual void writeString(const QString &text) = 0;
    // Moves whenever the clipboard's contents change, by us or anyone else.
    virtual qint64 changeCount() const = 0;
};

} // namespace murvane
