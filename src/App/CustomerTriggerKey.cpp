/*
 * Keeps the settings page's key list in one static list, built on first call and returned by
 * reference each time.
 */
#include "App/CustomerTriggerKey.h"

namespace murvane::CustomerTriggerKey {

const QList<TriggerKeyOption> &options()
{
    static const QList<TriggerKeyOption> list{TriggerKeyOption::fn, TriggerKeyOption::rightOption,
                                              TriggerKeyOption::leftOption};
    return list;
}

} // namespace murvane::CustomerTriggerKey
