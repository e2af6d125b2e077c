#pragma once
// A desktop that composites, or does not, as the test says.

#include "Platform/DesktopCompositing.h"

namespace murvane::test {

class FixedCompositing final : public DesktopCompositing {
public:
    explicit FixedCompositing(bool compositing) : m_compositing(compositing) {}
    bool isCompositing() override { return m_compositing; }

private:
    bool m_compositing;
};

} // namespace murvane::test
