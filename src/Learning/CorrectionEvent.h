#pragma once
// One correction learned from the user's edits (what was pasted, what the user made of it, where,
// when, and what became of it), and its object form in "correction-events.json".

#include "Learning/CorrectionEventStatus.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>

#include <optional>

namespace murvane {

struct CorrectionEvent {
    using Status = CorrectionEventStatus;

    QUuid id;
    QString original;
    QString corrected;
    std::optional<QString> appName;
    QDateTime createdAt;
    Status status = Status::pending;

    bool operator==(const CorrectionEvent &) const = default;

    // The id in upper case without braces, the date in whole seconds; no "appName" when absent.
    [[nodiscard]] QJsonObject toJson() const;
    // Nothing unless every required member is there with its type, the id is a hyphenated UUID,
    // the date is in the internet date-time form and the status one of the four raw values. A
    // null "appName" reads as absent; unknown members are ignored.
    [[nodiscard]] static std::optional<CorrectionEvent> fromJson(const QJsonValue &value);
};

} // namespace murvane
