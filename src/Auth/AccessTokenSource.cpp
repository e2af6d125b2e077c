/*
 * Turns the blocking token call into the callback the uploads use, holding the source weakly: a
 * destroyed session or any token error yields nothing.
 */
#include "Auth/AccessTokenSource.h"

namespace murvane {

std::function<std::optional<QString>()> AccessTokenSource::refreshCallback(std::weak_ptr<AccessTokenSource> source)
{
    return [source = std::move(source)]() -> std::optional<QString> {
        const std::shared_ptr<AccessTokenSource> session = source.lock();
        if (!session)
            return std::nullopt;
        Result<QString, Error> token = session->validAccessToken();
        if (!token)
            return std::nullopt;
        return std::move(token).value();
    };
}

} // namespace murvane
