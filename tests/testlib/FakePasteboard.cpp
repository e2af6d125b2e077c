#include "testlib/FakePasteboard.h"

namespace murvane::test {

const QString FakePasteboard::textType = QStringLiteral("text/plain;charset=utf-8");

void FakePasteboard::write(const QList<PasteboardItem> &items)
{
    m_items.append(items);
    ++m_changeCount;
}

void FakePasteboard::clearContents()
{
    m_items.clear();
    ++m_changeCount;
}

void FakePasteboard::writeString(const QString &text)
{
    m_items.append(PasteboardItem{{textType, text.toUtf8()}});
    ++m_changeCount;
}

void FakePasteboard::copyFromElsewhere(const QList<PasteboardItem> &items)
{
    m_items = items;
    ++m_changeCount;
}

QString FakePasteboard::text() const
{
    if (m_items.size() != 1 || m_items.first().size() != 1 || m_items.first().first().first != textType)
        return {};
    return QString::fromUtf8(m_items.first().first().second);
}

} // namespace murvane::test
