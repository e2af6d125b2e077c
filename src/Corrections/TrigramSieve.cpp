/*
 * Folds a literal or a text case-insensitively and hashes each window of three consecutive UTF-16
 * units to a 16-bit key. reset marks the text's keys in the bitmap and must run before mayContain,
 * which says yes only when every key of the literal is marked; a hash collision can only add a
 * false "maybe", never a false "no".
 */
#include "Corrections/TrigramSieve.h"

#include "Corrections/CaseFolding.h"

#include <algorithm>

namespace murvane {

namespace {

std::uint16_t hashWindow(char16_t a, char16_t b, char16_t c)
{
    const std::uint32_t mixed = std::uint32_t(a) * 0x9E3779B1u ^ std::uint32_t(b) * 0x85EBCA6Bu
        ^ std::uint32_t(c) * 0xC2B2AE35u;
    return std::uint16_t(mixed >> 16);
}

template<typename Visit>
void forEachWindow(const QString &folded, Visit &&visit)
{
    const char16_t *units = reinterpret_cast<const char16_t *>(folded.utf16());
    // A folded string under three units yields no windows, so its keys are empty and mayContain
    // returns true.
    for (qsizetype i = 0; i + 2 < folded.size(); ++i)
        visit(hashWindow(units[i], units[i + 1], units[i + 2]));
}

} // namespace

TrigramSieve::Keys TrigramSieve::keysOf(const QString &literal)
{
    Keys keys;
    forEachWindow(CaseFolding::folded(literal), [&keys](std::uint16_t key) { keys.push_back(key); });
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

void TrigramSieve::reset(const QString &text)
{
    m_windows.reset();
    forEachWindow(CaseFolding::folded(text), [this](std::uint16_t key) { m_windows.set(key); });
}

bool TrigramSieve::mayContain(const Keys &keys) const
{
    return std::all_of(keys.begin(), keys.end(), [this](std::uint16_t key) { return m_windows.test(key); });
}

} // namespace murvane
