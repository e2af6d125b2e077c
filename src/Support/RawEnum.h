#pragma once
// Enumerations whose persisted or wire form is a fixed string. Each enum declares, next to itself,
//   constexpr auto rawValueTable(MyEnum) { return std::array{RawCase{MyEnum::a, "a"}, ...}; }
// and gets exact, case-sensitive parsing, its raw string and its cases in declaration order.

#include <QString>
#include <array>
#include <optional>
#include <string_view>

namespace murvane {

template <typename E>
struct RawCase {
    E value;
    std::string_view raw;
};

// Aggregates deduce their template arguments only from C++20 compilers that implement P1816
// (clang does not before 17): spell it out.
template <typename E>
RawCase(E, const char *) -> RawCase<E>;

template <typename E>
constexpr auto allCases()
{
    constexpr auto table = rawValueTable(E{});
    std::array<E, table.size()> cases{};
    for (std::size_t i = 0; i < table.size(); ++i)
        cases[i] = table[i].value;
    return cases;
}

template <typename E>
QString rawValue(E value)
{
    for (const auto &row : rawValueTable(E{})) {
        if (row.value == value)
            return QString::fromLatin1(row.raw.data(), qsizetype(row.raw.size()));
    }
    return {};
}

// Strict parse: exact match of a raw value, nothing otherwise.
template <typename E>
std::optional<E> fromRawValue(QStringView text)
{
    for (const auto &row : rawValueTable(E{})) {
        if (text == QLatin1String(row.raw.data(), qsizetype(row.raw.size())))
            return row.value;
    }
    return std::nullopt;
}

// Lenient parse used for stored settings: anything unrecognised reads as the fallback.
template <typename E>
E fromRawValue(QStringView text, E fallback)
{
    return fromRawValue<E>(text).value_or(fallback);
}

} // namespace murvane
