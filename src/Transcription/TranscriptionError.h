#pragma once
// The error a speech-to-text client reports, whatever its own error type: it crosses threads by
// value with its description for the log, and callers that map errors to user texts look the
// concrete type up with as<E>().

#include "Network/HttpFailure.h"

#include <QString>

#include <any>
#include <concepts>
#include <type_traits>
#include <utility>

namespace murvane {

class TranscriptionError final {
public:
    template <typename E>
        requires(!std::same_as<std::decay_t<E>, TranscriptionError>)
    TranscriptionError(E error, QString description)
        : m_error(std::move(error))
        , m_description(std::move(description))
    {
    }

    // A transport failure of the network layer, described by its message or else its kind.
    static TranscriptionError transport(const HttpFailure &failure);

    // The error's own description, as a log line shows it.
    const QString &localizedDescription() const { return m_description; }

    // The concrete error, or null when it is of another type.
    template <typename E>
    const E *as() const
    {
        return std::any_cast<E>(&m_error);
    }

private:
    std::any m_error;
    QString m_description;
};

} // namespace murvane
