#pragma once
// The office server's connection settings, shared by its transcription and clean-up clients.
// `token` is a secret: it goes into the Authorization header and nowhere else (never a log line).

#include <QString>
#include <QStringList>

namespace murvane {

struct OfficeServerConfig {
    QString baseURL;     // as the user entered it
    QString token;       // bearer token from the keychain; empty when absent
    QString language;    // dictation language code ("auto" included); empty for clean-up
    QStringList keyterms;
    bool translate = false;

    bool operator==(const OfficeServerConfig &) const = default;
};

} // namespace murvane
