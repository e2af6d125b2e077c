/*
 * Keeps correction events newest first in memory and mirrors the whole list into one JSON file.
 * The constructor loads the events that decode and sets the original bytes aside when anything was
 * lost. Each change takes a guard from m_file.change() before it touches the list and rewrites the
 * file through persist() while still holding that guard. persist and encoded are handed to
 * writeAgainAtQuit.
 */
#include "Learning/CorrectionEventStore.h"

#include "Support/JsonMembers.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace murvane {

namespace {

// The events the file holds that decode, in order; nothing when it holds no list at all.
std::optional<QList<CorrectionEvent>> decoded(const QByteArray &bytes, qsizetype &undecodable, bool &cut)
{
    const auto values = JsonMembers::arrayValues(bytes, &cut);
    if (!values)
        return std::nullopt;
    QList<CorrectionEvent> events;
    events.reserve(values->size());
    for (const QJsonValue &value : *values) {
        if (std::optional<CorrectionEvent> event = CorrectionEvent::fromJson(value))
            events.append(std::move(*event));
    }
    // Example: a list of 5 values in which 2 fail to decode yields 3 events and sets undecodable
    // to 2.
    undecodable = values->size() - events.size();
    return events;
}

} // namespace

// A negative limit becomes 0, in which case add() keeps no events.
CorrectionEventStore::CorrectionEventStore(QString filePath, int maxEvents)
    : m_file(std::move(filePath), maxFileBytes)
    , m_maxEvents(std::max(maxEvents, 0))
{
    m_file.writeAgainAtQuit([this] { persist(); }, [this] { return std::optional(encoded()); });
    const std::optional<QByteArray> bytes = m_file.read();
    if (!bytes)
        return;
    qsizetype undecodable = 0;
    bool cut = false;
    std::optional<QList<CorrectionEvent>> events = decoded(*bytes, undecodable, cut);
    // When the file does not hold a list at all, its bytes are set aside and the store starts
    // empty.
    if (!events) {
        m_file.keepAside(*bytes, QStringLiteral("does not hold a list of correction events"));
        return;
    }
    // A cut file takes precedence over undecodable events in the note kept with the set-aside
    // bytes.
    if (cut)
        m_file.keepAside(*bytes, JsonMembers::describeCut());
    else if (undecodable > 0)
        m_file.keepAside(*bytes, undecodable == 1 ? QStringLiteral("has 1 event that does not decode; it was left out")
                         : QStringLiteral("has %1 events that do not decode; they were left out").arg(undecodable));
    // The loaded list is not trimmed to m_maxEvents here; the next add() trims it.
    m_events = std::move(*events);
}

void CorrectionEventStore::add(CorrectionEvent event)
{
    const auto changing = m_file.change();
    // Newest first, so when the limit is passed the oldest events fall off the end.
    m_events.prepend(std::move(event));
    if (m_events.size() > m_maxEvents)
        m_events.resize(m_maxEvents);
    persist();
}

void CorrectionEventStore::setStatus(CorrectionEventStatus status, const QUuid &id)
{
    const auto changing = m_file.change();
    const auto found = std::find_if(m_events.begin(), m_events.end(),
                                    [&id](const CorrectionEvent &event) { return event.id == id; });
    // An unknown id changes nothing and writes nothing.
    if (found == m_events.end())
        return;
    found->status = status;
    persist();
}

QByteArray CorrectionEventStore::encoded() const
{
    QJsonArray array;
    for (const CorrectionEvent &event : std::as_const(m_events))
        array.append(event.toJson());
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// Called by add(), setStatus() and the quit hook; callers never see whether the write failed.
void CorrectionEventStore::persist()
{
    (void)m_file.write(encoded()); // logged and kept in fileError()
}

} // namespace murvane
