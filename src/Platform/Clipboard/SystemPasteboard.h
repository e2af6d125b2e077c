#pragma once
// The desktop clipboard (the CLIPBOARD selection) through QClipboard. Needs a QGuiApplication;
// main thread only.
// Whether anyone wrote the clipboard since we did is decided by whether we still own it with the
// data we wrote: on X11 the change signal for our own write can arrive after someone else's.

#include "Platform/PasteboardWriting.h"

#include <QObject>
#include <QPointer>

class QMimeData;

namespace murvane {

class SystemPasteboard final : public PasteboardWriting {
public:
    SystemPasteboard();

    QList<PasteboardItem> readItems() const override;
    void write(const QList<PasteboardItem> &items) override;
    void clearContents() override;
    void writeString(const QString &text) override;
    qint64 changeCount() const override;

private:
    void setOurs(QMimeData *data);
    // Counts a change once our last write or clearing no longer stands.
    void noticeLostWrite() const;
    bool ourWriteStands() const;

    QObject m_context; // ends the clipboard connection with this object
    // What we last put there (the clipboard owns and deletes it); null after clearing.
    QPointer<QMimeData> m_written;
    mutable qint64 m_changeCount = 0;
    mutable bool m_stillOurs = false;
};

} // namespace murvane
