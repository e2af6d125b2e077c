#pragma once
// How a take ended, as the coordinator reports it to the central state.

#include <QString>

#include <utility>

namespace murvane {

struct FinishOutcome {
    enum class Kind { success, noSpeech, error };

    Kind kind = Kind::success;
    QString message; // only an error has one

    static FinishOutcome success() { return {Kind::success, {}}; }
    static FinishOutcome noSpeech() { return {Kind::noSpeech, {}}; }
    static FinishOutcome error(QString message) { return {Kind::error, std::move(message)}; }

    bool operator==(const FinishOutcome &) const = default;
};

} // namespace murvane
