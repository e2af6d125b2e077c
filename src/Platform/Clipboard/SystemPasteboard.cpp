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

#include <QAbstractNativeEventFilter>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>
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

xcb_connection_t *qtConnection()
{
    const auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Marks the data this process wrote: its types are bytes of ours, readable here without the server.
constexpr char writtenHere[] = "murvaneWritten";

// Text that says who read it: on X11 the selection request's requestor (seen before Qt answers
// it); elsewhere, as Qt asks it for its data, with no name.
class ReadSeenMimeData final : public QMimeData {
public:
    ReadSeenMimeData(QObject *context, PasteboardWriting::ReadSeen read) : m_context(context), m_read(std::move(read))
    {
        setProperty(writtenHere, true);
    }

    void seen(std::optional<quint64> requestor) const
    {
        // Later, not while Qt is still answering.
        if (m_context)
            postTo(m_context.data(), [read = m_read, requestor] { read(requestor); });
    }

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override
    {
        if (!qtConnection() && hasFormat(mimeType))
            seen(std::nullopt);
        return QMimeData::retrieveData(mimeType, type);
    }

private:
    const QPointer<QObject> m_context;
    const PasteboardWriting::ReadSeen m_read;
};

xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_ATOM_NONE;
    std::free(reply);
    return atom;
}

// Sees every selection request made of this process before Qt answers it, and tells the text
// asked for which window asked. Only a request for the text counts: asking what the selection
// offers, when it was taken, or for a type it lacks is no read (GTK's text views first ask for a
// rich-text type of their own, and read the text only after that is refused).
class SelectionRequestFilter final : public QAbstractNativeEventFilter {
public:
    explicit SelectionRequestFilter(xcb_connection_t *connection)
        : m_clipboard(internAtom(connection, "CLIPBOARD"))
    {
        for (const char *name : {"UTF8_STRING", "STRING", "TEXT", "COMPOUND_TEXT", "text/plain",
                                 "text/plain;charset=utf-8", "text/plain;charset=UTF-8"})
            m_textTargets.push_back(internAtom(connection, name));
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != XCB_SELECTION_REQUEST)
            return false;
        const auto *request = reinterpret_cast<const xcb_selection_request_event_t *>(event);
        if (std::find(m_textTargets.begin(), m_textTargets.end(), request->target) == m_textTargets.end())
            return false;
        const bool clipboardMode = request->selection == m_clipboard;
        if (!clipboardMode && request->selection != XCB_ATOM_PRIMARY)
            return false;
        QClipboard *board = clipboard();
        const QClipboard::Mode mode = clipboardMode ? QClipboard::Clipboard : QClipboard::Selection;
        if (!board || !(clipboardMode ? board->ownsClipboard() : board->ownsSelection()))
            return false;
        if (const auto *data = dynamic_cast<const ReadSeenMimeData *>(board->mimeData(mode)))
            data->seen(quint64(request->requestor));
        return false;
    }

private:
    const xcb_atom_t m_clipboard;
    std::vector<xcb_atom_t> m_textTargets;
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

// The window that holds the selection, asked of the server (Qt sets the owner synchronously).
std::uint32_t selectionOwnerWindow(const char *name = "CLIPBOARD")
{
    xcb_connection_t *connection = qtConnection();
    if (!connection)
        return 0;
    // Asked at every restore: the names are looked up once.
    static const xcb_atom_t clipboardAtom = internAtom(connection, "CLIPBOARD");
    const xcb_atom_t atom = std::strcmp(name, "CLIPBOARD") == 0 ? clipboardAtom
                          : std::strcmp(name, "PRIMARY") == 0   ? xcb_atom_t(XCB_ATOM_PRIMARY)
                                                                : internAtom(connection, name);
    if (atom == XCB_ATOM_NONE)
        return 0;
    xcb_get_selection_owner_reply_t *owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom), nullptr);
    const std::uint32_t window = owner ? owner->owner : 0;
    std::free(owner);
    return window;
}

const char *selectionName(PasteboardSelection selection)
{
    return selection == PasteboardSelection::primary ? "PRIMARY" : "CLIPBOARD";
}

QMimeData *mimeDataOf(const QList<PasteboardItem> &items)
{
    auto *data = new QMimeData;
    data->setProperty(writtenHere, true);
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
    const std::uint32_t owner = type.isEmpty() ? 0 : selectionOwnerWindow();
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
        // For the life of the process, as the clipboard it watches.
        if (xcb_connection_t *connection = qtConnection(); connection && QCoreApplication::instance())
            QCoreApplication::instance()->installNativeEventFilter(new SelectionRequestFilter(connection));
        return true;
    }();
    (void)following;
}

void SystemPasteboard::read(PasteboardSelection selection, ReadScope scope, QObject *context, ReadDone done)
{
    // What we wrote and still hold is read here: through the server it would wait for this very
    // thread to answer, which a loaded machine can hold up past the reader's bound.
    if (const QMimeData *data = ownWrite(selection)) {
        PasteboardItem item;
        for (const QString &format : data->formats()) {
            if (scope == ReadScope::textOnly && !format.startsWith(QLatin1String("text/plain")))
                continue;
            if (const QByteArray bytes = data->data(format); !bytes.isEmpty())
                item.append({format, bytes});
        }
        PasteboardContents contents{true, item.isEmpty() ? QList<PasteboardItem>() : QList<PasteboardItem>{item}};
        postTo(context, [done = std::move(done), contents] { done(contents); });
        return;
    }
    // Anyone else's, through the server from a worker thread: Qt may not have seen another
    // program take it yet, and this thread stays free to answer the reader.
    m_reader.read(selection, scope, context, std::move(done));
}

const QMimeData *SystemPasteboard::ownWrite(PasteboardSelection selection) const
{
    QClipboard *board = clipboard();
    const bool primary = selection == PasteboardSelection::primary;
    if (!board || !(primary ? board->ownsSelection() : board->ownsClipboard()))
        return nullptr;
    const QMimeData *data = board->mimeData(modeOf(selection));
    if (!data || !data->property(writtenHere).toBool())
        return nullptr;
    // Qt learns of another program taking it only once it gets to the event; the server knows now.
    if (qtConnection()) {
        const std::uint32_t owner = selectionOwnerWindow(selectionName(selection));
        if (owner == 0 || owner != m_ownerWindow)
            return nullptr;
    }
    return data;
}

bool SystemPasteboard::holdsOwnWrite(PasteboardSelection selection) const
{
    const QMimeData *data = ownWrite(selection);
    return data && data == m_written[selection == PasteboardSelection::primary ? 1 : 0];
}

bool SystemPasteboard::sameClient(quint64 window, quint64 other) const
{
    // The server gives every connection a block of ids of its own: the bits above the mask.
    xcb_connection_t *connection = qtConnection();
    if (!connection)
        return window == other;
    const quint64 mask = xcb_get_setup(connection)->resource_id_mask;
    return (window & ~mask) == (other & ~mask);
}

void SystemPasteboard::noteWrite(PasteboardSelection selection)
{
    const QClipboard::Mode mode = modeOf(selection);
    m_written[selection == PasteboardSelection::primary ? 1 : 0] = clipboard()->mimeData(mode);
    if (qtConnection())
        m_ownerWindow = selectionOwnerWindow(selectionName(selection));
}

void SystemPasteboard::write(PasteboardSelection selection, const QList<PasteboardItem> &items)
{
    if (items.isEmpty())
        return;
    clipboard()->setMimeData(mimeDataOf(items), modeOf(selection));
    noteWrite(selection);
}

void SystemPasteboard::writeString(PasteboardSelection selection, const QString &text)
{
    auto *data = new QMimeData;
    data->setProperty(writtenHere, true);
    data->setText(text);
    clipboard()->setMimeData(data, modeOf(selection));
    noteWrite(selection);
}

bool SystemPasteboard::writeStringSeeingReads(PasteboardSelection selection, const QString &text, QObject *context,
                                              ReadSeen read)
{
    auto *data = new ReadSeenMimeData(context, std::move(read));
    data->setText(text);
    clipboard()->setMimeData(data, modeOf(selection));
    noteWrite(selection);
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
