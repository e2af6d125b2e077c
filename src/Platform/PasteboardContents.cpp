#include "Platform/PasteboardWriting.h"

namespace murvane {

std::optional<QString> PasteboardContents::text() const
{
    for (const PasteboardItem &item : items) {
        for (const auto &[type, bytes] : item) {
            // X's own name for UTF-8 text, as plain X clients offer it.
            if (type == QLatin1String("text/plain") || type.startsWith(QLatin1String("text/plain;"))
                || type == QLatin1String("UTF8_STRING"))
                return QString::fromUtf8(bytes);
        }
    }
    return std::nullopt;
}

} // namespace murvane
