#include "Platform/Clipboard/SystemPasteboard.h"

#include "Platform/Clipboard/ClipboardHandOver.h"
#include "Support/Log.h"
#include "Support/MainThread.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <QtGui/qguiapplication_platform.h>

#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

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

// Text whose data, asked for by a program reading the selection, says so.
class ReadSeenMimeData final : public QMimeData {
public:
    ReadSeenMimeData(QObject *context, std::function<void()> read) : m_context(context), m_read(std::move(read)) {}

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override
    {
        // Later, not while Qt is still answering from this object.
        if (m_context && hasFormat(mimeType))
            postTo(m_context.data(), m_read);
        return QMimeData::retrieveData(mimeType, type);
    }

private:
    const QPointer<QObject> m_context;
    const std::function<void()> m_read;
};

// A password manager marks what it copies; such a secret is not kept after the app goes.
bool isSecret(const QMimeData &data)
{
    return data.data(QStringLiteral("x-kde-passwordManagerHint")) == "secret";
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

// The window Qt holds CLIPBOARD with, asked of the server (Qt sets the owner synchronously).
std::uint32_t clipboardOwnerWindow()
{
    const auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return 0;
    const char name[] = "CLIPBOARD";
    xcb_intern_atom_reply_t *atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
    if (!atom)
        return 0;
    xcb_get_selection_owner_reply_t *owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
    std::free(atom);
    const std::uint32_t window = owner ? owner->owner : 0;
    std::free(owner);
    return window;
}

QMimeData *mimeDataOf(const QList<PasteboardItem> &items)
{
    auto *data = new QMimeData;
    for (const PasteboardItem &item : items) {
        for (const auto &[type, bytes] : item) {
            if (!data->hasFormat(type))
                data->setData(type, bytes);
        }
    }
    return data;
}

// What the user had on the clipboard while a paste holds it; none otherwise.
std::unique_ptr<QMimeData> &usersWhilePasting()
{
    static std::unique_ptr<QMimeData> data;
    return data;
}

// Keeps what the clipboard holds now ready for a quit that cannot wait for this thread; while a
// paste holds it, what the user had there.
void prepareHandOver()
{
    ClipboardHandOver &handOver = ClipboardHandOver::shared();
    if (!clipboard() || QGuiApplication::platformName() != QLatin1String("xcb")) {
        handOver.forget();
        return;
    }
    const QMimeData *held = usersWhilePasting() ? usersWhilePasting().get() : clipboard()->mimeData(QClipboard::Clipboard);
    const QMimeData *data = clipboard()->ownsClipboard() ? held : nullptr;
    if (!data || isSecret(*data)) {
        handOver.forget();
        return;
    }
    const auto [type, bytes] = keptType(*data);
    const std::uint32_t owner = type.isEmpty() ? 0 : clipboardOwnerWindow();
    if (owner == 0)
        handOver.forget();
    else
        handOver.prepare(type, bytes, owner);
}

} // namespace

void SystemPasteboard::keepAfterQuit(std::chrono::milliseconds limit, QObject *context, std::function<void()> done)
{
    ClipboardHandOver::shared().markStarted();
    done = [done = std::move(done)] {
        ClipboardHandOver::shared().markFinished();
        done();
    };
    QClipboard *board = clipboard();
    if (!board || QGuiApplication::platformName() != QLatin1String("xcb")) {
        done();
        return;
    }
    if (board->ownsSelection())
        board->clear(QClipboard::Selection);
    // A paste still holds the clipboard: what the user had there is what is kept.
    usersWhilePasting().reset();
    if (const std::optional<QList<PasteboardItem>> lent = std::exchange(m_lentFrom, std::nullopt);
        lent && board->ownsClipboard()) {
        Log::paste().notice(QStringLiteral("quit: a paste held the clipboard; the user's is put back first"));
        if (lent->isEmpty())
            board->clear(QClipboard::Clipboard);
        else
            write(PasteboardSelection::clipboard, *lent);
    }
    if (!board->ownsClipboard()) {
        done();
        return;
    }
    if (const QMimeData *data = board->mimeData(QClipboard::Clipboard); data && isSecret(*data)) {
        board->clear(QClipboard::Clipboard);
        Log::paste().notice(QStringLiteral("quit: the clipboard held a password manager's secret: not kept"));
        done();
        return;
    }
    // The manager reads every type from us meanwhile; what is left of the time goes to the keeper.
    const QDeadlineTimer deadline(limit);
    m_reader.askManagerToSave(limit * 3 / 5, context, [this, board, deadline, context, done](X11SelectionReader::ManagerSave answer) {
        switch (answer) {
        case X11SelectionReader::ManagerSave::saved:
            // The manager serves its copy once we let go (as it does for any program that ends).
            if (board->ownsClipboard())
                board->clear(QClipboard::Clipboard);
            Log::paste().notice(QStringLiteral("quit: the clipboard manager saved the clipboard"));
            done();
            return;
        case X11SelectionReader::ManagerSave::refused:
        case X11SelectionReader::ManagerSave::noAnswer:
            Log::paste().notice(QStringLiteral("quit: the clipboard manager %1; the clipboard goes to xclip")
                                    .arg(answer == X11SelectionReader::ManagerSave::refused
                                             ? QStringLiteral("refused to save it")
                                             : QStringLiteral("did not confirm in time")));
            break;
        case X11SelectionReader::ManagerSave::noManager:
            break;
        }
        startKeeper(deadline, context, done);
    });
}

void SystemPasteboard::startKeeper(QDeadlineTimer deadline, QObject *context, std::function<void()> done)
{
    QClipboard *board = clipboard();
    const QMimeData *data = board->ownsClipboard() ? board->mimeData(QClipboard::Clipboard) : nullptr;
    const auto [type, bytes] = data ? keptType(*data) : std::pair<QString, QByteArray>();
    if (type.isEmpty()) {
        done();
        return;
    }
    // xclip reads the data, then serves it from a process of its own until the clipboard changes
    // hands; it outlives us even when it takes over only after we are gone. What it serves was
    // made ready when the clipboard was written; taken from the clipboard again here should the
    // desktop have been slow to tell us of a change.
    prepareHandOver();
    if (!ClipboardHandOver::shared().startKeeper()) {
        board->clear(QClipboard::Clipboard);
        done();
        return;
    }
    auto *watch = new QTimer(context);
    QObject::connect(watch, &QTimer::timeout, watch, [watch, board, deadline, type = type, size = bytes.size(), done] {
        const bool taken = !board->ownsClipboard();
        if (!taken && !deadline.hasExpired())
            return;
        watch->stop();
        watch->deleteLater();
        // Let go regardless: Qt would otherwise ask the clipboard manager as the application
        // ends, and xclip takes the clipboard whenever it gets to it.
        if (!taken)
            board->clear(QClipboard::Clipboard);
        Log::paste().notice(QStringLiteral("quit: the clipboard (%1, %2 bytes) %3")
                                .arg(type)
                                .arg(size)
                                .arg(taken ? QStringLiteral("is kept by xclip")
                                           : QStringLiteral("is left to xclip, which had not taken it over yet")));
        done();
    });
    watch->start(10);
}

SystemPasteboard::SystemPasteboard(SelectionReadBounds bounds)
    : m_reader({}, bounds)
{
    // Whatever puts it there (a paste, a copy in the window), once for the process.
    static const bool following = [] {
        if (QClipboard *board = clipboard())
            QObject::connect(board, &QClipboard::dataChanged, board, prepareHandOver);
        prepareHandOver();
        return true;
    }();
    (void)following;
}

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
    clipboard()->setMimeData(mimeDataOf(items), modeOf(selection));
}

void SystemPasteboard::writeString(PasteboardSelection selection, const QString &text)
{
    auto *data = new QMimeData;
    data->setText(text);
    clipboard()->setMimeData(data, modeOf(selection));
}

bool SystemPasteboard::writeStringSeeingReads(PasteboardSelection selection, const QString &text, QObject *context,
                                              std::function<void()> read)
{
    auto *data = new ReadSeenMimeData(context, std::move(read));
    data->setText(text);
    clipboard()->setMimeData(data, modeOf(selection));
    return true;
}

void SystemPasteboard::lendClipboard(std::optional<QList<PasteboardItem>> usersItems)
{
    // A quit from the signal's thread mid-paste hands on the user's clipboard too.
    usersWhilePasting().reset(usersItems ? mimeDataOf(*usersItems) : nullptr);
    m_lentFrom = std::move(usersItems);
    prepareHandOver();
}

void SystemPasteboard::clear(PasteboardSelection selection)
{
    clipboard()->clear(modeOf(selection));
}

} // namespace murvane
