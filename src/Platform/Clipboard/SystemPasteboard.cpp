#include "Platform/Clipboard/SystemPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace murvane {

namespace {

// Qt's own mirror of the image types; as bytes it would break the image when served back.
const QString qtImageFormat = QStringLiteral("application/x-qt-image");

// Data types are MIME names. X11's own targets (TARGETS, MULTIPLE, TIMESTAMP, SAVE_TARGETS) and
// drawables (BITMAP, PIXMAP: ids valid only for the owner) describe the selection, not its data.
bool isDataType(const QString &format)
{
    return format.contains(QLatin1Char('/')) && format != qtImageFormat;
}

QClipboard *clipboard()
{
    return QGuiApplication::clipboard();
}

} // namespace

SystemPasteboard::SystemPasteboard()
{
    QObject::connect(clipboard(), &QClipboard::changed, &m_context, [this](QClipboard::Mode mode) {
        if (mode != QClipboard::Clipboard)
            return;
        if (m_stillOurs)
            noticeLostWrite();
        else
            ++m_changeCount;
    });
}

QList<PasteboardItem> SystemPasteboard::readItems() const
{
    const QMimeData *data = clipboard()->mimeData(QClipboard::Clipboard);
    if (!data)
        return {};
    PasteboardItem item;
    for (const QString &format : data->formats()) {
        if (!isDataType(format))
            continue;
        item.append({format, data->data(format)});
    }
    if (item.isEmpty())
        return {};
    return {item};
}

void SystemPasteboard::write(const QList<PasteboardItem> &items)
{
    if (items.isEmpty())
        return;
    // The desktop clipboard holds one item: later items only add types the first lacks.
    auto *data = new QMimeData;
    for (const PasteboardItem &item : items) {
        for (const auto &[type, bytes] : item) {
            if (!data->hasFormat(type))
                data->setData(type, bytes);
        }
    }
    setOurs(data);
}

void SystemPasteboard::clearContents()
{
    m_written = nullptr;
    m_stillOurs = true;
    ++m_changeCount;
    clipboard()->clear(QClipboard::Clipboard);
}

void SystemPasteboard::writeString(const QString &text)
{
    auto *data = new QMimeData;
    data->setText(text);
    setOurs(data);
}

qint64 SystemPasteboard::changeCount() const
{
    if (m_stillOurs)
        noticeLostWrite();
    return m_changeCount;
}

void SystemPasteboard::setOurs(QMimeData *data)
{
    // Set before the call: Qt may announce the change from inside it.
    m_written = data;
    m_stillOurs = true;
    ++m_changeCount;
    clipboard()->setMimeData(data, QClipboard::Clipboard);
}

void SystemPasteboard::noticeLostWrite() const
{
    if (!ourWriteStands()) {
        ++m_changeCount;
        m_stillOurs = false;
    }
}

bool SystemPasteboard::ourWriteStands() const
{
    const QMimeData *current = clipboard()->mimeData(QClipboard::Clipboard);
    if (m_written)
        return current == m_written;
    // We cleared it last: that stands while nobody has put anything there.
    return !current || current->formats().isEmpty();
}

} // namespace murvane
