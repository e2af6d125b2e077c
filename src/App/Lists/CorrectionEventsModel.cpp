/*
 * Shows the logged correction events, with a filtered view of the pending ones, while the
 * correction event store holds the data. Ingest, accept and dismiss each write to the store first
 * and then call refresh(). refresh() diffs the store's events into the rows and copies the store's
 * file error. Accepting also hands the pair to the replacements model, and auto-learned
 * corrections go to the learned words model at once.
 */
#include "App/Lists/CorrectionEventsModel.h"

#include "App/Lists/LearnedWordsModel.h"
#include "App/Lists/ReplacementsModel.h"
#include "Learning/CorrectionEventStore.h"
#include "Learning/EditLearnPolicy.h"
#include "Support/Log.h"
#include "Support/UnicodeText.h"

#include <algorithm>

namespace murvane {

CorrectionEventsModel::CorrectionEventsModel(CorrectionEventStore &store, ReplacementsModel &replacements,
                                             LearnedWordsModel &learned, Clock clock, QObject *parent)
    : ListModel(parent)
    , m_store(store)
    , m_replacements(replacements)
    , m_learned(learned)
    , m_clock(std::move(clock))
{
    refresh();
    // The pending proxy filters these same rows on StatusRole against the pending value.
    m_pending = new RoleFilterModel(this, StatusRole, QVariant::fromValue(CorrectionEventStatus::pending), this);
}

void CorrectionEventsModel::refresh()
{
    m_rows.assign(m_store.events());
    setFileError(m_store.fileError());
}

QList<CorrectionEvent> CorrectionEventsModel::pendingCorrectionEvents() const
{
    QList<CorrectionEvent> pending;
    for (const CorrectionEvent &event : events()) {
        if (event.status == CorrectionEventStatus::pending)
            pending.append(event);
    }
    return pending;
}

void CorrectionEventsModel::ingestObservedCorrections(const QList<ObservedCorrection> &corrections,
                                                      const std::optional<QString> &appName)
{
    for (const ObservedCorrection &correction : corrections) {
        const EditLearnPolicy::Outcome outcome = EditLearnPolicy::classify(correction);
        const QDateTime createdAt = m_clock ? m_clock() : QDateTime::currentDateTimeUtc();

        // Logged once while not dismissed: a correction the user dismissed may come back for review.
        const QString original = UnicodeText::lowercased(correction.original);
        const QString corrected = UnicodeText::lowercased(correction.corrected);
        // Checked against the store rather than m_rows, so corrections added earlier in this same
        // loop also count as duplicates; the rows are refreshed only after the loop.
        const QList<CorrectionEvent> &logged = m_store.events();
        // A logged pending "Teh" → "The" makes an incoming "teh" → "THE" a duplicate; if that
        // event was dismissed, the incoming one is logged again as a new event.
        const bool duplicate = std::any_of(logged.begin(), logged.end(), [&](const CorrectionEvent &event) {
            return event.status != CorrectionEventStatus::dismissed
                && UnicodeText::lowercased(event.original) == original
                && UnicodeText::lowercased(event.corrected) == corrected;
        });
        if (duplicate)
            continue;

        // The policy's outcome picks the status: autoLearn logs the event as autoLearned and
        // merges the corrected text into the learned words now; any other outcome leaves it
        // pending.
        const bool autoLearn = outcome == EditLearnPolicy::Outcome::autoLearn;
        m_store.add(CorrectionEvent{QUuid::createUuid(), correction.original, correction.corrected, appName, createdAt,
                                    autoLearn ? CorrectionEventStatus::autoLearned : CorrectionEventStatus::pending});
        if (autoLearn) {
            m_learned.merge({correction.corrected});
            Log::coordinator().notice(
                LogLine::withPrivate(QStringLiteral("[editlearn] auto-learned \""), correction.corrected,
                                     QStringLiteral("\"")));
        }
    }
    // One refresh for the whole batch announces all the additions together.
    refresh();
}

QString CorrectionEventsModel::fileError() const
{
    return m_store.fileError();
}

bool CorrectionEventsModel::canAccept(const CorrectionEvent &event)
{
    // Whitespace counts as blank: "  " trims to empty and is refused.
    return !UnicodeText::trimmed(event.original).isEmpty();
}

bool CorrectionEventsModel::acceptCorrectionEvent(const CorrectionEvent &event)
{
    if (!canAccept(event))
        return false;
    // The replacement goes in before the status changes; the refresh then drops the event out of
    // the pending view.
    m_replacements.addCorrection(event.original, event.corrected);
    m_store.setStatus(CorrectionEventStatus::accepted, event.id);
    refresh();
    return true;
}

void CorrectionEventsModel::dismissCorrectionEvent(const CorrectionEvent &event)
{
    m_store.setStatus(CorrectionEventStatus::dismissed, event.id);
    refresh();
}

const CorrectionEvent *CorrectionEventsModel::find(const QUuid &id) const
{
    // Searches the rows as of the last refresh, not the store.
    const auto found = std::find_if(events().begin(), events().end(),
                                    [&](const CorrectionEvent &event) { return event.id == id; });
    return found == events().end() ? nullptr : &*found;
}

bool CorrectionEventsModel::acceptCorrectionEvent(const QUuid &id)
{
    const CorrectionEvent *event = find(id);
    // Passes a copy because the accept refreshes m_rows, which may overwrite or remove the row
    // that `event` points into.
    return event && acceptCorrectionEvent(CorrectionEvent(*event));
}

void CorrectionEventsModel::dismissCorrectionEvent(const QUuid &id)
{
    if (const CorrectionEvent *event = find(id))
        dismissCorrectionEvent(CorrectionEvent(*event));
}

int CorrectionEventsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows.size();
}

QVariant CorrectionEventsModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const CorrectionEvent &event = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case CorrectedRole:
        return event.corrected;
    case OriginalRole:
        return event.original;
    case EventIdRole:
        return event.id;
    case AppNameRole:
        // An event with no app name yields an invalid QVariant.
        return event.appName ? QVariant(*event.appName) : QVariant();
    case CreatedAtRole:
        return event.createdAt;
    case StatusRole:
        // Wrapped with fromValue so the pending filter can compare it with the
        // CorrectionEventStatus value it was given.
        return QVariant::fromValue(event.status);
    default:
        return {};
    }
}

QHash<int, QByteArray> CorrectionEventsModel::roleNames() const
{
    return {{CorrectedRole, "corrected"}, {OriginalRole, "original"}, {EventIdRole, "eventId"},
            {AppNameRole, "appName"},     {CreatedAtRole, "createdAt"}, {StatusRole, "status"}};
}

} // namespace murvane
