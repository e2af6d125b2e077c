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

// Text that tells of each read, as Qt asks it for its data: where the clipboard is not X11's
// (there it is held by the selection server), with no name of who read.
class ReadSeenMimeData final : public QMimeData {
public:
    explicit ReadSeenMimeData(PasteboardWriting::ReadSeen read) : m_read(std::move(read))
    {
        setProperty(writtenHere, true);
    }

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override
    {
        if (hasFormat(mimeType))
            m_read({std::nullopt, std::chrono::steady_clock::now(), true});
        return QMimeData::retrieveData(mimeType, type);
    }

private:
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

// A password manager marks what it copies; such a secret is not kept after the app goes.
bool isSecret(const PasteboardItem &item)
{
    return std::any_of(item.begin(), item.end(), [](const auto &type) {
        return type.first == QLatin1String("x-kde-passwordManagerHint") && type.second == "secret";
    });
}

// The one type the keeper serves: text where there is text, else the first MIME type held.
std::pair<QString, QByteArray> keptType(const PasteboardItem &item)
{
    if (const std::optional<QString> text = PasteboardContents{true, {item}}.text())
        return {QStringLiteral("UTF8_STRING"), text->toUtf8()};
    for (const auto &[type, bytes] : item) {
        if (type.contains(QLatin1Char('/')))
            return {type, bytes};
    }
    return {};
}

PasteboardItem itemOf(const QMimeData &data)
{
    PasteboardItem item;
    for (const QString &format : data.formats())
        item.append({format, data.data(format)});
    return item;
}

// One item as the desktop holds it: later items only add types the first lacks.
PasteboardItem merged(const QList<PasteboardItem> &items)
{
    PasteboardItem item;
    for (const PasteboardItem &each : items) {
        for (const auto &[type, bytes] : each) {
            if (std::none_of(item.begin(), item.end(), [&](const auto &kept) { return kept.first == type; }))
                item.append({type, bytes});
        }
    }
    return item;
}

// A text under the names programs ask for it by.
QList<PasteboardItem> textItems(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    PasteboardItem item{{QStringLiteral("UTF8_STRING"), utf8},
                        {QStringLiteral("text/plain;charset=utf-8"), utf8},
                        {QStringLiteral("text/plain"), utf8}};
    // Older programs ask for Latin-1; only where it holds the whole text.
    const QByteArray latin1 = text.toLatin1();
    if (QString::fromLatin1(latin1) == text)
        item.append({QStringLiteral("STRING"), latin1});
    return {item};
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
    for (const auto &[type, bytes] : merged(items))
        data->setData(type, bytes);
    return data;
}

bool onX11()
{
    return clipboard() && QGuiApplication::platformName() == QLatin1String("xcb");
}

} // namespace

SystemPasteboard::SystemPasteboard(SelectionReadBounds bounds)
    : m_reader({}, bounds)
{
    // Held by a server of our own, which answers whatever the main thread is doing.
    if (qtConnection())
        m_server = std::make_unique<X11SelectionServer>();
    // Whatever puts it there (a copy in the window), the hand-over follows.
    if (QClipboard *board = clipboard())
        QObject::connect(board, &QClipboard::dataChanged, &m_relay, [this] { prepareHandOver(); });
    prepareHandOver();
}

SystemPasteboard::~SystemPasteboard() = default;

std::optional<std::pair<PasteboardItem, std::uint32_t>> SystemPasteboard::ourClipboard() const
{
    if (!onX11())
        return std::nullopt;
    const std::uint32_t owner = selectionOwnerWindow();
    if (owner == 0)
        return std::nullopt;
    if (m_server && owner == m_server->window())
        return std::pair(m_server->served(PasteboardSelection::clipboard), owner);
    // A copy made in the app's own window.
    const QMimeData *data = clipboard()->ownsClipboard() ? clipboard()->mimeData(QClipboard::Clipboard) : nullptr;
    if (!data)
        return std::nullopt;
    return std::pair(itemOf(*data), owner);
}

void SystemPasteboard::prepareHandOver()
{
    // What is kept should the app quit now: what it holds, but while a paste holds the clipboard,
    // what the user had there.
    ClipboardHandOver &handOver = ClipboardHandOver::shared();
    const auto ours = ourClipboard();
    const PasteboardItem kept = !ours ? PasteboardItem() : m_lentFrom ? merged(*m_lentFrom) : ours->first;
    const auto [type, bytes] = kept.isEmpty() || isSecret(kept) ? std::pair<QString, QByteArray>() : keptType(kept);
    if (type.isEmpty())
        handOver.forget();
    else
        handOver.prepare(type, bytes, ours->second);
}

bool SystemPasteboard::ownsClipboardNow() const
{
    return (m_server && m_server->holds(PasteboardSelection::clipboard)) || (onX11() && clipboard()->ownsClipboard());
}

void SystemPasteboard::keepAfterQuit(std::chrono::milliseconds limit, QObject *context, std::function<void()> done)
{
    ClipboardHandOver::shared().markStarted();
    done = [done = std::move(done)] {
        ClipboardHandOver::shared().markFinished();
        done();
    };
    QClipboard *board = clipboard();
    if (!onX11()) {
        done();
        return;
    }
    if (board->ownsSelection())
        board->clear(QClipboard::Selection);
    if (m_server)
        m_server->release(PasteboardSelection::primary);
    // A paste still holds the clipboard: what the user had there is what is kept.
    if (const std::optional<QList<PasteboardItem>> lent = std::exchange(m_lentFrom, std::nullopt);
        lent && ownsClipboardNow()) {
        Log::paste().notice(QStringLiteral("quit: a paste held the clipboard; the user's is put back first"));
        if (lent->isEmpty())
            clear(PasteboardSelection::clipboard);
        else
            write(PasteboardSelection::clipboard, *lent);
    }
    const auto ours = ourClipboard();
    if (!ours) {
        done();
        return;
    }
    if (isSecret(ours->first)) {
        clear(PasteboardSelection::clipboard);
        Log::paste().notice(QStringLiteral("quit: the clipboard held a password manager's secret: not kept"));
        done();
        return;
    }
    // The manager reads every type from us meanwhile; what is left of the time goes to the keeper.
    const QDeadlineTimer deadline(limit);
    m_reader.askManagerToSave(limit * 3 / 5, context, [this, deadline, context, done](X11SelectionReader::ManagerSave answer) {
        switch (answer) {
        case X11SelectionReader::ManagerSave::saved:
            // The manager serves its copy once we let go (as it does for any program that ends).
            clear(PasteboardSelection::clipboard);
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
    const auto ours = ourClipboard();
    const auto [type, bytes] = ours ? keptType(ours->first) : std::pair<QString, QByteArray>();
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
        clear(PasteboardSelection::clipboard);
        done();
        return;
    }
    auto *watch = new QTimer(context);
    QObject::connect(watch, &QTimer::timeout, watch, [this, watch, deadline, type = type, size = bytes.size(), done] {
        const bool taken = !ownsClipboardNow();
        if (!taken && !deadline.hasExpired())
            return;
        watch->stop();
        watch->deleteLater();
        // Let go regardless: Qt would otherwise ask the clipboard manager as the application
        // ends, and xclip takes the clipboard whenever it gets to it.
        if (!taken)
            clear(PasteboardSelection::clipboard);
        Log::paste().notice(QStringLiteral("quit: the clipboard (%1, %2 bytes) %3")
                                .arg(type)
                                .arg(size)
                                .arg(taken ? QStringLiteral("is kept by xclip")
                                           : QStringLiteral("is left to xclip, which had not taken it over yet")));
        done();
    });
    watch->start(10);
}

void SystemPasteboard::read(PasteboardSelection selection, ReadScope scope, QObject *context, ReadDone done)
{
    // What we hold is read here: through the desktop it would wait for our own answer.
    if (const std::optional<PasteboardItem> held = ownWrite(selection)) {
        PasteboardItem item;
        for (const auto &[type, bytes] : *held) {
            if (scope == ReadScope::textOnly && !type.startsWith(QLatin1String("text/plain")))
                continue;
            if (!bytes.isEmpty())
                item.append({type, bytes});
        }
        PasteboardContents contents{true, item.isEmpty() ? QList<PasteboardItem>() : QList<PasteboardItem>{item}};
        postTo(context, [done = std::move(done), contents] { done(contents); });
        return;
    }
    // Anyone else's, through the server from a worker thread: Qt may not have seen another
    // program take it yet, and this thread stays free to answer the reader.
    m_reader.read(selection, scope, context, std::move(done));
}

std::optional<PasteboardItem> SystemPasteboard::ownWrite(PasteboardSelection selection) const
{
    if (m_server && m_server->holds(selection))
        return m_server->served(selection);
    QClipboard *board = clipboard();
    const bool primary = selection == PasteboardSelection::primary;
    if (!board || !(primary ? board->ownsSelection() : board->ownsClipboard()))
        return std::nullopt;
    const QMimeData *data = board->mimeData(modeOf(selection));
    if (!data || !data->property(writtenHere).toBool())
        return std::nullopt;
    // Qt learns of another program taking it only once it gets to the event; the server knows now.
    if (qtConnection()) {
        const std::uint32_t owner = selectionOwnerWindow(selectionName(selection));
        if (owner == 0 || owner != m_ownerWindow)
            return std::nullopt;
    }
    return itemOf(*data);
}

bool SystemPasteboard::holdsOwnWrite(PasteboardSelection selection) const
{
    if (m_server && m_server->holds(selection))
        return true;
    if (!ownWrite(selection))
        return false;
    return clipboard()->mimeData(modeOf(selection)) == m_written[selection == PasteboardSelection::primary ? 1 : 0];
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

std::optional<qint64> SystemPasteboard::processOf(quint64 window) const
{
    // Through the connection that sees the reads: there is one wherever reads are told of.
    return m_server ? m_server->processOf(std::uint32_t(window)) : std::nullopt;
}

void SystemPasteboard::noteWrite(PasteboardSelection selection)
{
    const QClipboard::Mode mode = modeOf(selection);
    m_written[selection == PasteboardSelection::primary ? 1 : 0] = clipboard()->mimeData(mode);
    if (qtConnection())
        m_ownerWindow = selectionOwnerWindow(selectionName(selection));
}

bool SystemPasteboard::serve(PasteboardSelection selection, const QList<PasteboardItem> &items,
                             X11SelectionServer::ReadSeen reads)
{
    if (!m_server || !m_server->serve(selection, items, std::move(reads)))
        return false;
    if (selection == PasteboardSelection::clipboard)
        prepareHandOver();
    return true;
}

void SystemPasteboard::write(PasteboardSelection selection, const QList<PasteboardItem> &items)
{
    if (items.isEmpty() || serve(selection, items))
        return;
    clipboard()->setMimeData(mimeDataOf(items), modeOf(selection));
    noteWrite(selection);
}

void SystemPasteboard::writeString(PasteboardSelection selection, const QString &text)
{
    if (serve(selection, textItems(text)))
        return;
    auto *data = new QMimeData;
    data->setProperty(writtenHere, true);
    data->setText(text);
    clipboard()->setMimeData(data, modeOf(selection));
    noteWrite(selection);
}

bool SystemPasteboard::writeStringSeeingReads(PasteboardSelection selection, const QString &text, ReadSeen read)
{
    const bool served = serve(selection, textItems(text), [read](const X11SelectionServer::Read &seen) {
        read({quint64(seen.requestor), seen.at, seen.answered, seen.lost, seen.requestorProcess});
    });
    if (served)
        return true;
    if (onX11()) {
        // Not held by our server: Qt answers, and who reads is not known here.
        writeString(selection, text);
        return false;
    }
    auto *data = new ReadSeenMimeData(std::move(read));
    data->setText(text);
    clipboard()->setMimeData(data, modeOf(selection));
    noteWrite(selection);
    return true;
}

void SystemPasteboard::lendClipboard(std::optional<QList<PasteboardItem>> usersItems)
{
    // A quit from the signal's thread mid-paste hands on the user's clipboard too.
    m_lentFrom = std::move(usersItems);
    prepareHandOver();
}

void SystemPasteboard::clear(PasteboardSelection selection)
{
    if (m_server)
        m_server->release(selection);
    // Qt's clear would take the selection from whoever holds it.
    if (QClipboard *board = clipboard();
        board && (selection == PasteboardSelection::primary ? board->ownsSelection() : board->ownsClipboard()))
        board->clear(modeOf(selection));
}

} // namespace murvane
