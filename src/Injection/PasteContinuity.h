#pragma once
// The last pasted text and when it was pasted, so a dictation that continues the previous one
// gets a separating blank. The owner clears it on the user's own keys, clicks and app switches.

#include "Injection/PasteSpacing.h"

#include <functional>
#include <mutex>
#include <optional>

namespace murvane {

class PasteContinuity final : public PasteSpacing {
public:
    struct Record {
        QString text;
        Clock::time_point at;
        bool operator==(const Record &) const = default;
    };

    // A record this old or older no longer leads to a blank.
    static constexpr std::chrono::seconds window{600};

    explicit PasteContinuity(std::function<Clock::time_point()> now = &Clock::now);

    QString prepared(const QString &text, Clock::time_point now) override;
    void recordPaste(const QString &text) override;

    void clear();
    std::optional<Record> lastPaste() const;

    // Where the desktop cannot report clicks or app switches, a record could be stale without
    // anyone noticing: then none is kept and no blank is ever added.
    void setKeepsRecords(bool keeps);
    bool keepsRecords() const;

private:
    const std::function<Clock::time_point()> m_now;
    mutable std::mutex m_lock;
    std::optional<Record> m_lastPaste;
    bool m_keepsRecords = true;
};

} // namespace murvane
