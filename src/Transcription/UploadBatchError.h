#pragma once
// The error of an upload client whose failures are a status, a missing key or an undecodable
// reply. Each client instantiates its own type (the tag) so user texts can still tell them apart.

#include <QString>

namespace murvane {

template <typename Client>
struct UploadBatchError {
    enum class Kind { httpStatus, missingAPIKey, decode };

    Kind kind = Kind::decode;
    int status = 0; // httpStatus only
    QString reason; // httpStatus only: what the provider said of it (ReplyText::reason), maybe ""

    static UploadBatchError httpStatus(int status, QString reason = {}) { return {Kind::httpStatus, status, std::move(reason)}; }
    static UploadBatchError of(Kind kind) { return {kind, 0, {}}; }

    // "httpStatus(401)", "missingAPIKey", "decode": for log lines; user texts are mapped elsewhere.
    QString description() const
    {
        switch (kind) {
        case Kind::httpStatus:
            return QStringLiteral("httpStatus(%1)").arg(status);
        case Kind::missingAPIKey:
            return QStringLiteral("missingAPIKey");
        case Kind::decode:
            break;
        }
        return QStringLiteral("decode");
    }

    bool operator==(const UploadBatchError &) const = default;
};

} // namespace murvane
