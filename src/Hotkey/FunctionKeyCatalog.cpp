/*
 * Looks up a function key's label from its stored key code in the catalog's table.
 */
#include "Hotkey/FunctionKeyCatalog.h"

namespace murvane {

std::optional<QString> FunctionKeyCatalog::label(std::int64_t keyCode)
{
    for (const Row &row : all) {
        if (row.keyCode == keyCode)
            return QString::fromLatin1(row.label.data(), qsizetype(row.label.size()));
    }
    return std::nullopt;
}

} // namespace murvane
