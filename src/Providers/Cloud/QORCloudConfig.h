#pragma once
// The settings of one whole-take upload to the maker's cloud, built afresh for every take.

#include "Cleanup/AppToneCategory.h"
#include "Settings/CleanupLevel.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace murvane {

struct QORCloudConfig {
    QString baseURL; // the raw setting (Preferences::qorCloudURL, the built-in address by default)
    QString token;   // the signed-in account's access token; empty when there is none
    std::optional<QString> language; // none for automatic detection
    CleanupLevel cleanupLevel = CleanupLevel::light;
    QStringList vocabulary;
    AppToneCategory tone = AppToneCategory::general;
    QString notes;

    bool operator==(const QORCloudConfig &) const = default;
};

} // namespace murvane
