#include "Platform/Clipboard/SystemPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace murvane {

namespace {

QClipboard *clipboard()
{
    return QGuiApplication::clipboard();
}

QClipboard::Mode modeOf(PasteboardSelection selection)
{
    return selection == PasteboardSelection::primary ? QClipboard::Selection : QClipboard::Clipboard;
}

} // namespace

SystemPasteboard::SystemPasteboard(SelectionReadBounds bounds) : m_reader({}, bounds) {}

void SystemPasteboard::read(PasteboardSelection selection, ReadScope scope, QObject *context, ReadDone done)
{
    // Even while we hold it, through the server: Qt may not have seen another program take it
    // yet, and this thread stays free to answer the reader.
    m_reader.read(selection, scope, context, std::move(done));
}

void SystemPasteboard::write(PasteboardSelection selection, const QList<PasteboardItem> &items)
{
    if (items.isEmpty())
        return;
    auto *data = new QMimeData;
    for (const PasteboardItem &item : items) {
        for (const auto &[type, bytes] : item) {
            if (!data->hasFormat(type))
                data->setData(type, bytes);
        }
    }
    clipboard()->setMimeData(data, modeOf(selection));
}

void SystemPasteboard::writeString(PasteboardSelection selection, const QString &text)
{
    auto *data = new QMimeData;
    data->setText(text);
    clipboard()->setMimeData(data, modeOf(selection));
}

void SystemPasteboard::clear(PasteboardSelection selection)
{
    clipboard()->clear(modeOf(selection));
}

} // namespace murvane
