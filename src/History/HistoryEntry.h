#pragma once
// One dictation in the history, and its object form in "history.json".

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>

#include <optional>

namespace murvane {

struct HistoryEntry {
    QUuid id;
    QString text;
    QDateTime createdAt;
    std::optional<double> durationSeconds;
    std::optional<QString> rawText;

    friend bool operator==(const HistoryEntry &, const HistoryEntry &) = default;

    // Absent optionals are left out, and so is a duration that is not a finite number (JSON has
    // none); createdAt is written in whole seconds.
    [[nodiscard]] QJsonObject toJson() const;
    // Nothing unless every required member is there with its type, the id is a UUID and the date
    // is in the internet date-time form. Unknown members are ignored.
    [[nodiscard]] static std::optional<HistoryEntry> fromJson(const QJsonValue &value);
};

} // namespace murvane
