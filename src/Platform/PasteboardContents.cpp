#include "Platform/PasteboardWriting.h"

namespace murvane {

std::optional<QString> PasteboardContents::text() const
{
    for (const PasteboardItem &item : items) {
        for (const auto &[type, bytes] : item) {
            if (type == QLatin1String("text/plain") || type.startsWith(QLatin1String("text/plain;")))
                return QString::fromUtf8(bytes);
        }
    }
    return std::nullopt;
}

} // namespace murvane
