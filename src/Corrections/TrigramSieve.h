#pragma once
// A fast "can this text contain that literal?" test for case-insensitive patterns: the folded
// text's three-unit windows hashed into a bitmap. "No" is certain, "maybe" is then settled by the
// regex itself. Literals shorter than three units always answer "maybe".

#include <QString>

#include <bitset>
#include <cstdint>
#include <vector>

namespace murvane {

class TrigramSieve final {
public:
    using Keys = std::vector<std::uint16_t>;

    // The keys of a literal, computed once; pass the literal unfolded.
    static Keys keysOf(const QString &literal);

    // Takes the text unfolded.
    void reset(const QString &text);
    bool mayContain(const Keys &keys) const;

private:
    std::bitset<65536> m_windows;
};

} // namespace murvane
