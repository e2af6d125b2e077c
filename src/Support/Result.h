#pragma once
// A value or an error, for results that cross threads or Qt boundaries (no exceptions there).

#include <utility>
#include <variant>

namespace murvane {

template <typename E>
struct Failure {
    E error;
};

template <typename E>
Failure(E) -> Failure<E>;

template <typename T, typename E>
class [[nodiscard]] Result {
public:
    Result(T value) : m_storage(std::in_place_index<0>, std::move(value)) {}
    Result(Failure<E> failure) : m_storage(std::in_place_index<1>, std::move(failure.error)) {}

    bool hasValue() const { return m_storage.index() == 0; }
    explicit operator bool() const { return hasValue(); }

    const T &value() const & { return std::get<0>(m_storage); }
    T &&value() && { return std::get<0>(std::move(m_storage)); }
    const E &error() const { return std::get<1>(m_storage); }

    template <typename U>
    T valueOr(U &&fallback) const { return hasValue() ? value() : T(std::forward<U>(fallback)); }

    bool operator==(const Result &) const = default;

private:
    std::variant<T, E> m_storage;
};

// For operations that only succeed or fail.
struct Success {
    bool operator==(const Success &) const = default;
};

template <typename E>
using Status = Result<Success, E>;

} // namespace murvane
