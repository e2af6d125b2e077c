#pragma once
// An in-memory clipboard with a change counter that moves on every write, ours or "the user's".

#include "Platform/PasteboardWriting.h"

namespace murvane::test {

class FakePasteboard final : public PasteboardWriting {
public:
    QList<PasteboardItem> readItems() const override { return m_items; }
    void write(const QList<PasteboardItem> &items) override;
    void clearContents() override;
    void writeString(const QString &text) override;
    qint64 changeCount() const override { return m_changeCount; }

    // Someone else (the user) copies: replaces everything.
    void copyFromElsewhere(const QList<PasteboardItem> &items);

    const QList<PasteboardItem> &items() const { return m_items; }
    // The plain text on the board, if it holds exactly one text item.
    QString text() const;

    static const QString textType;

private:
    QList<PasteboardItem> m_items;
    qint64 m_changeCount = 0;
};

} // namespace murvane::test
