/*
 * Joins each data file's fixed name onto the folder; the list fills DataFiles' members in
 * declaration order.
 */
#include "Support/DataFiles.h"

namespace murvane {

DataFiles DataFiles::in(const QString &folder)
{
    const auto file = [&](const char *name) { return folder + QLatin1Char('/') + QLatin1String(name); };
    return {file("corrections.json"),         file("snippets.json"),    file("history.json"),
            file("learned-vocabulary.json"), file("manual-hints.json"), file("correction-events.json")};
}

} // namespace murvane
