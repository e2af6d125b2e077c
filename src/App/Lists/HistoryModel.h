#pragma once
// The dictation history, newest first, at most 500 entries ("history.json"). Its rows follow the
// store's own insert, removal and change announcements; every dictation appended also teaches the
// learned vocabulary the names and jargon that now recur.

#include "App/Lists/ListModel.h"
#include "History/HistoryEntry.h"

#include <QUuid>
#include <qqmlregistration.h>

#include <optional>

namespace murvane {

class HistoryStore;
class LearnedWordsModel;

class HistoryModel final : public ListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")

public:
    enum Roles {
        TextRole = Qt::UserRole + 1,
        EntryIdRole,
        CreatedAtRole,
        DurationSecondsRole, // none: invalid
        RawTextRole,         // none: invalid
    };
    Q_ENUM(Roles)

    HistoryModel(HistoryStore &store, LearnedWordsModel &learned, QObject *parent = nullptr);

    const QList<HistoryEntry> &entries() const { return m_rows.items(); }

    // A duration of 0 or less is stored as none; an empty text is not stored, but the vocabulary
    // is relearned all the same.
    void appendHistory(const QString &text, double durationSeconds, const std::optional<QString> &rawText);
    Q_INVOKABLE void updateHistoryEntry(const QUuid &id, const QString &text);
    Q_INVOKABLE void removeHistoryEntry(const QUuid &id);
    // An edit as typed, until it ends: stored at the app's end if it never does (HistoryStore).
    void keepOpenEdit(const QUuid &id, const QString &draft);
    void endOpenEdit(const QUuid &id);
    // Whether the history is now empty on disk too; when not, every entry stays.
    Q_INVOKABLE bool clearHistory();
    // Whether an append is under way: at the cap it takes out the oldest entry before it puts the
    // new one in, and what follows the list may wait for appendFinished() to update once.
    bool isAppending() const { return m_appending; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    // The rows an append changed are all in place.
    void appendFinished();

private:
    HistoryStore &m_store;
    LearnedWordsModel &m_learned;
    ListRows<HistoryEntry> m_rows{*this};
    bool m_appending = false;
    bool m_appendChanged = false;
};

} // namespace murvane
