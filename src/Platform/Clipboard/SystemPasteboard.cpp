#include "Platform/Clipboard/SystemPasteboard.h"

#include "Platform/X11/XlibIncludes.h"
#include "Support/Log.h"
#include "Support/UserEnvironment.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QThread>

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

bool clipboardManagerRuns()
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    const Atom manager = XInternAtom(display, "CLIPBOARD_MANAGER", 0);
    const bool runs = XGetSelectionOwner(display, manager) != 0;
    XCloseDisplay(display);
    return runs;
}

// The one type the keeper serves: text where there is text, else the first type held.
std::pair<QString, QByteArray> keptType(const QMimeData &data)
{
    if (data.hasText())
        return {QStringLiteral("UTF8_STRING"), data.text().toUtf8()};
    for (const QString &format : data.formats()) {
        if (format.contains(QLatin1Char('/')))
            return {format, data.data(format)};
    }
    return {};
}

} // namespace

void SystemPasteboard::keepAfterQuit()
{
    QClipboard *board = clipboard();
    if (!board || !board->ownsClipboard() || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    if (clipboardManagerRuns())
        return;
    const QMimeData *data = board->mimeData(QClipboard::Clipboard);
    const auto [type, bytes] = data ? keptType(*data) : std::pair<QString, QByteArray>();
    if (type.isEmpty())
        return;
    // xclip reads the data, then serves it from a process of its own until the clipboard changes
    // hands; its first process ends once that one runs.
    QProcess keeper;
    keeper.setProcessEnvironment(UserEnvironment::forChildren());
    keeper.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                           QStringLiteral("-t"), type, QStringLiteral("-i")});
    if (!keeper.waitForStarted(500)) {
        Log::paste().error(QStringLiteral("quit: the clipboard could not be kept (xclip: %1)").arg(keeper.errorString()));
        return;
    }
    keeper.write(bytes);
    keeper.closeWriteChannel();
    keeper.waitForFinished(500);
    QElapsedTimer waited;
    waited.start();
    while (board->ownsClipboard() && waited.elapsed() < 500) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
        QThread::msleep(10);
    }
    Log::paste().notice(QStringLiteral("quit: the clipboard (%1, %2 bytes) %3")
                            .arg(type)
                            .arg(bytes.size())
                            .arg(board->ownsClipboard() ? QStringLiteral("was not taken over in time")
                                                        : QStringLiteral("is kept by xclip")));
}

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
