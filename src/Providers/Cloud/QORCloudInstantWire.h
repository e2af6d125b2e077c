#pragma once
// The clean request of the maker's cloud: its JSON body and the decoding of its reply.

#include "Cleanup/AppToneCategory.h"
#include "Settings/CleanupLevel.h"
#include "Support/Result.h"
#include "Providers/Cloud/QORCloudError.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace murvane::QORCloudInstantWire {

struct CleanReply {
    QString text; // as it came, not trimmed
    bool cleaned = false;

    bool operator==(const CleanReply &) const = default;
};

// A compact JSON object: text, cleanup_level and dictation_id always; language, vocabulary,
// tone and notes only when they are sent.
QByteArray cleanBody(const QString &text, CleanupLevel level, const std::optional<QString> &language,
                     const QStringList &vocabulary, const QUuid &dictationID, AppToneCategory tone,
                     const QString &notes);

// decode when the body is not an object, "text" is absent or null, or a member has the wrong type.
Result<CleanReply, QORCloudError> decodeClean(const QByteArray &data);

// The form every instant request sends a dictation id in: upper-case hex digits and hyphens.
QString dictationIdString(const QUuid &dictationID);

} // namespace murvane::QORCloudInstantWire
