#include "Providers/ChatCompletions/CleanerError.h"

namespace murvane {

// Turns the error into its log phrase. insecureEndpoint adds the scheme-and-host reason from the
// policy check, and a kind outside the switch gives an empty string.
QString CleanerError::description() const
{
    switch (kind) {
    case Kind::notACloudEngine:
        return QStringLiteral("not a cloud clean-up engine");
    case Kind::insecureEndpoint:
        return QStringLiteral("endpoint refused: ") + reason;
    }
    return {};
}

} // namespace murvane
