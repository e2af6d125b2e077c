#include "Learning/CorrectionEventStore.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

namespace murvane {

namespace {

std::optional<QList<CorrectionEvent>> decoded(const QByteArray &bytes)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    const QJsonArray array = document.array();
    QList<CorrectionEvent> events;
    events.reserve(array.size());
    for (const QJsonValue &value : array) {
        std::optional<CorrectionEvent> event = CorrectionEvent::fromJson(value);
        if (!event)
            return std::nullopt; // the log is read whole or not at all
        events.append(std::move(*event));
    }
    return events;
}

} // namespace

CorrectionEventStore::CorrectionEventStore(QString filePath, int maxEvents)
    : m_file(std::move(filePath), maxFileBytes)
    , m_maxEvents(std::max(maxEvents, 0))
{
    const std::optional<QByteArray> bytes = m_file.read();
    if (!bytes)
        return;
    std::optional<QList<CorrectionEvent>> events = decoded(*bytes);
    if (events)
        m_events = std::move(*events);
    else
        m_file.keepAside(*bytes, QStringLiteral("does not hold a list of correction events"));
}

void CorrectionEventStore::add(CorrectionEvent event)
{
    m_events.prepend(std::move(event));
    if (m_events.size() > m_maxEvents)
        m_events.resize(m_maxEvents);
    persist();
}

void CorrectionEventStore::setStatus(CorrectionEventStatus status, const QUuid &id)
{
    const auto found = std::find_if(m_events.begin(), m_events.end(),
                                    [&id](const CorrectionEvent &event) { return event.id == id; });
    if (found == m_events.end())
        return;
    found->status = status;
    persist();
}

void CorrectionEventStore::persist()
{
    QJsonArray array;
    for (const CorrectionEvent &event : std::as_const(m_events))
        array.append(event.toJson());
    (void)m_file.write(QJsonDocument(array).toJson(QJsonDocument::Compact)); // logged and kept in fileError()
}

} // namespace murvane
