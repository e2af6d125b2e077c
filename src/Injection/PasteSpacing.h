#pragma once
// Decides whether a new paste continues the previous one and so needs a separating blank.

#include <QString>

#include <chrono>

namespace murvane {

class PasteSpacing {
public:
    using Clock = std::chrono::system_clock;

    virtual ~PasteSpacing() = default;

    // The text as it should be pasted at `now`: unchanged, or with one leading blank.
    virtual QString prepared(const QString &text, Clock::time_point now) = 0;
    // Remembers a text that was handed to the paster.
    virtual void recordPaste(const QString &text) = 0;
};

} // namespace murvane
