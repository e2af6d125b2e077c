#pragma once
// An in-memory CLIPBOARD and PRIMARY; reads answer in a later turn of the event loop, as the real
// one does.

#include "Platform/PasteboardWriting.h"

#include <QMap>
#include <QPointer>

#include <functional>

#include <optional>

namespace murvane::test {

class FakePasteboard final : public PasteboardWriting {
public:
    void read(PasteboardSelection selection, ReadScope scope, QObject *context, ReadDone done) override;
    void write(PasteboardSelection selection, const QList<PasteboardItem> &items) override;
    void clear(PasteboardSelection selection) override;
    void writeString(PasteboardSelection selection, const QString &text) override;
    bool writeStringSeeingReads(PasteboardSelection selection, const QString &text, ReadSeen read) override;
    // Windows of one client share the bits above the low 16, as X ids do.
    bool sameClient(quint64 window, quint64 other) const override { return (window >> 16) == (other >> 16); }
    // By `processes`: a program may have several clients.
    std::optional<qint64> processOf(quint64 window) const override
    {
        const auto process = processes.find(window >> 16);
        return process == processes.end() ? std::nullopt : std::optional(*process);
    }
    bool holdsOwnWrite(PasteboardSelection selection) const override
    {
        return m_selections.value(selection).ours;
    }
    void lendClipboard(std::optional<QList<PasteboardItem>> usersItems) override { lentFrom = std::move(usersItems); }
    // Records what the clipboard holds, then answers after `keeperDelay` (a keeper slow to take
    // it over), the event loop turning meanwhile.
    void keepAfterQuit(std::chrono::milliseconds limit, QObject *context, std::function<void()> done) override;

    // The process of each client (the bits of its windows above the low 16); one not here is not known.
    QMap<quint64, qint64> processes;
    // What a paste in flight said the user had on the clipboard: put back before a hand-over.
    std::optional<QList<PasteboardItem>> lentFrom;
    // Called after each text written (a paste's text), for timings.
    std::function<void()> onWriteString;

    // What the clipboard held when it was handed on at quit; none before.
    std::optional<QList<PasteboardItem>> keptAtQuit;
    // Called as it is handed on, as a keeper process holds it from then on whatever the app does.
    std::function<void(const QList<PasteboardItem> &kept)> onKept;
    std::chrono::milliseconds keeperDelay{0};

    // Someone else (the user) copies: replaces everything.
    void copyFromElsewhere(const QList<PasteboardItem> &items,
                           PasteboardSelection selection = PasteboardSelection::clipboard);
    // A program reads the selection's text, as a paste's target does on the paste chord; through
    // `requestor` (none: the board cannot tell who read). Told at once, as the desktop's server
    // thread would tell it; `answered` false: the requestor was gone before the answer.
    QString readByTarget(PasteboardSelection selection = PasteboardSelection::clipboard,
                         std::optional<quint64> requestor = std::nullopt, bool answered = true);
    // Whether a read of ours went through the board, as it would through the server.
    int readsOfOwnWrite = 0;
    // Another program takes the selection over and serves what it held (a clipboard manager that
    // owns every new clipboard); a text written with writeStringSeeingReads is told so.
    void takenOverAsIs(PasteboardSelection selection = PasteboardSelection::clipboard);
    // Someone holds the selection but never answers: reads come back with nothing.
    void takenBySilentOwner(PasteboardSelection selection = PasteboardSelection::clipboard);

    QList<PasteboardItem> items(PasteboardSelection selection = PasteboardSelection::clipboard) const
    {
        return m_selections.value(selection).items;
    }
    // The plain text on the board, if it holds exactly one text item.
    QString text(PasteboardSelection selection = PasteboardSelection::clipboard) const;
    // Writes and clearings of ours, any selection.
    int changes() const { return m_changes; }

    static const QString textType;

private:
    struct Selection {
        bool hasOwner = false;
        bool silent = false;
        QList<PasteboardItem> items;
        bool ours = false; // what this process wrote
        // Told of reads by readByTarget(), for a string written with writeStringSeeingReads().
        ReadSeen read;
    };
    QMap<PasteboardSelection, Selection> m_selections;
    int m_changes = 0;
};

} // namespace murvane::test
