#pragma once
// How long a take's error stays up, on the overlay and on Home alike: long enough to read it
// whole at a slow reader's pace, within bounds.

#include <QString>

#include <algorithm>
#include <chrono>

namespace murvane::ErrorReading {

inline constexpr std::chrono::milliseconds least{3000};
inline constexpr std::chrono::milliseconds perCharacter{60};
inline constexpr std::chrono::milliseconds most{12000};

inline std::chrono::milliseconds timeFor(const QString &message, std::chrono::milliseconds atLeast = least,
                                         std::chrono::milliseconds perChar = perCharacter,
                                         std::chrono::milliseconds limit = most)
{
    return std::max(atLeast, std::min<std::chrono::milliseconds>(perChar * message.size(), limit));
}

} // namespace murvane::ErrorReading
