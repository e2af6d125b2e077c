#pragma once
// The corrections seen after pastes, newest first, at most 200 ("correction-events.json"), and
// the ones waiting for the user's review. A short distinctive correction is learned at once; any
// other waits until the user adds it as a replacement or dismisses it.

#include "App/Lists/ListModel.h"
#include "App/Lists/RoleFilterModel.h"
#include "Learning/CorrectionEvent.h"
#include "Learning/ObservedCorrection.h"

#include <QDateTime>
#include <QUuid>
#include <qqmlregistration.h>

#include <functional>
#include <optional>

namespace murvane {

class CorrectionEventStore;
class LearnedWordsModel;
class ReplacementsModel;

class CorrectionEventsModel final : public ListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")
    // The events whose status is pending, in the same order.
    Q_PROPERTY(murvane::RoleFilterModel *pending READ pendingModel CONSTANT)

public:
    using Clock = std::function<QDateTime()>;

    enum Roles {
        CorrectedRole = Qt::UserRole + 1,
        OriginalRole,
        EventIdRole,
        AppNameRole, // none: invalid
        CreatedAtRole,
        StatusRole,
    };
    Q_ENUM(Roles)

    // `clock` empty: the system clock.
    CorrectionEventsModel(CorrectionEventStore &store, ReplacementsModel &replacements, LearnedWordsModel &learned,
                          Clock clock = {}, QObject *parent = nullptr);

    const QList<CorrectionEvent> &events() const { return m_rows.items(); }
    QList<CorrectionEvent> pendingCorrectionEvents() const;
    RoleFilterModel *pendingModel() const { return m_pending; }

    // Logs each correction not logged yet (ignoring case; a dismissed one may come back), and
    // learns the distinctive ones at once.
    void ingestObservedCorrections(const QList<ObservedCorrection> &corrections, const std::optional<QString> &appName);
    // The last failed load or write of the events' file, naming it; empty once a write succeeds.
    QString fileError() const;
    // Whether the event can become a replacement: one with a blank original would learn nothing.
    static bool canAccept(const CorrectionEvent &event);

    // Adds the pair as a replacement and marks the event accepted; refused (false) when it cannot
    // be accepted.
    bool acceptCorrectionEvent(const CorrectionEvent &event);
    void dismissCorrectionEvent(const CorrectionEvent &event);
    // The same for the event with that id; nothing when none has it.
    Q_INVOKABLE bool acceptCorrectionEvent(const QUuid &id);
    Q_INVOKABLE void dismissCorrectionEvent(const QUuid &id);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    const CorrectionEvent *find(const QUuid &id) const;
    void refresh();

    CorrectionEventStore &m_store;
    ReplacementsModel &m_replacements;
    LearnedWordsModel &m_learned;
    const Clock m_clock;
    ListRows<CorrectionEvent> m_rows{*this};
    RoleFilterModel *m_pending;
};

} // namespace murvane
