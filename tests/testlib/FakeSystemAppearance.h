#pragma once
// A desktop appearance the test sets by hand.

#include "Platform/SystemAppearance.h"

namespace murvane::test {

class FakeSystemAppearance final : public SystemAppearance {
public:
    using SystemAppearance::setPrefersDark;
    using SystemAppearance::setReduceMotion;
};

} // namespace murvane::test
