#pragma once
// Writes log messages to the systemd journal, with the subsystem and category as fields.
// Where no journal runs, messages are silently dropped.

#include "Support/SystemLogSink.h"

namespace murvane {

class JournalLogSink final : public SystemLogSink {
public:
    void write(const QString &subsystem, const QString &category, SystemLogLevel level,
               const QString &message) override;
};

} // namespace murvane
