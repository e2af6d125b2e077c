#pragma once
// Where the sign-in service is and the key that identifies the app to it.

#include <QString>

namespace murvane {

struct SupabaseConfig {
    QString projectURL;     // as configured; checked only when a URL is built
    QString publishableKey; // sent as "apikey" with every request

    bool operator==(const SupabaseConfig &) const = default;
};

} // namespace murvane
