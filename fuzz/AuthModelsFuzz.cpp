// The sign-in service's replies (a session, a sign-up, an error), an access token's claims, a
// callback address and the stored session, from the same bytes.
#include "FuzzTarget.h"

#include "Auth/AuthTokens.h"
#include "Auth/SupabaseAuthModels.h"

#include <QUrl>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace murvane;
    fuzz::privateHome();
    const QByteArray body = fuzz::bytes(data, size);
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    if (const auto tokens = SupabaseAuthModels::decodeTokens(body, now))
        (void)AuthTokens::fromStoredJson(tokens.value().toStoredJson());
    (void)SupabaseAuthModels::signUpOutcome(body, now);
    for (const int status : {400, 401, 422, 429, 500})
        (void)SupabaseAuthModels::decodeAuthError(status, body);
    const QString text = QString::fromUtf8(body);
    (void)SupabaseAuthModels::jwtClaims(text);
    (void)SupabaseAuthModels::parseOAuthCallback(QUrl(text));
    if (const auto stored = AuthTokens::fromStoredJson(body))
        (void)stored->toStoredJson();
    return 0;
}
