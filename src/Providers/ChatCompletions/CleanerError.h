#pragma once
// Why a chat-completions request could not be built.

#include <QString>

namespace murvane {

struct CleanerError {
    enum class Kind {
        notACloudEngine,  // the engine has no endpoint (the on-device one)
        insecureEndpoint, // the endpoint would carry the key over plain http to a remote host
    };

    Kind kind = Kind::notACloudEngine;
    QString reason; // for the log line: scheme and host only

    QString description() const;
    bool operator==(const CleanerError &) const = default;
};

} // namespace murvane
