/*
 * Reads the item's status once, then registers or unregisters only when the wanted state differs;
 * a matching state returns success without touching the item.
 */
#include "Settings/LaunchAtLoginToggle.h"

#include <utility>

namespace murvane {

LaunchAtLoginToggle::LaunchAtLoginToggle(std::shared_ptr<LoginItemControlling> control)
    : m_control(std::move(control))
{
}

Status<QString> LaunchAtLoginToggle::set(bool enabled)
{
    const bool isEnabled = m_control->status() == LoginItemStatus::enabled;
    if (enabled && !isEnabled)
        return m_control->registerItem();
    if (!enabled && isEnabled)
        return m_control->unregisterItem();
    return Success{};
}

} // namespace murvane
