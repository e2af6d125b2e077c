/*
 * Decides whether a base URL may be used. Secure schemes pass for any host, and plain ones pass
 * only when a host test accepts the host. The host tests parse literal addresses, fold IPv4-mapped
 * IPv6 addresses into IPv4 and match fixed subnets. Each refusal carries a message naming only the
 * scheme and host.
 */
#include "Network/BaseUrlPolicy.h"

#include <QHostAddress>

#include <functional>

namespace murvane::BaseUrlPolicy {

namespace {

// An IPv4-mapped IPv6 address (::ffff:a.b.c.d) reaches the IPv4 host, so judge it as that.
QHostAddress unmapped(const QHostAddress &address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4) : address;
}

bool parseAddress(const QString &host, QHostAddress &address)
{
    // A host name that is not a literal address fails here and is never resolved; callers then
    // judge it by name alone.
    if (!address.setAddress(host))
        return false;
    address = unmapped(address);
    return true;
}

bool inAnySubnet(const QHostAddress &address, std::initializer_list<const char *> subnets)
{
    for (const char *subnet : subnets) {
        // Any one matching subnet is enough.
        if (address.isInSubnet(QHostAddress::parseSubnet(QString::fromLatin1(subnet))))
            return true;
    }
    return false;
}

Status<QString> check(const QUrl &url, const std::function<bool(const QString &)> &plainAllowed, const char *plainRule)
{
    const QString host = url.host();
    // Validity and host are checked before the scheme, so a hostless URL is refused whatever its
    // scheme.
    if (!url.isValid() || host.isEmpty())
        return Failure{QStringLiteral("base URL refused: no usable host")};
    // The scheme is lowercased, so "HTTPS" passes like "https".
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https") || scheme == QLatin1String("wss"))
        return Success{};
    if (scheme == QLatin1String("http") || scheme == QLatin1String("ws")) {
        if (plainAllowed(host))
            return Success{};
        return Failure{QStringLiteral("base URL refused: plain %1 to host %2 (https required except on %3)")
                           .arg(scheme, host, QLatin1String(plainRule))};
    }
    // Every other scheme, e.g. ftp, is refused even for loopback hosts.
    return Failure{QStringLiteral("base URL refused: unsupported scheme \"%1\" for host %2").arg(scheme, host)};
}

} // namespace

bool isLoopbackHost(const QString &host)
{
    // Only the exact name localhost matches, case-insensitively; names such as "localhost.example"
    // fall through to address parsing and fail.
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    if (!parseAddress(host, address))
        return false;
    return inAnySubnet(address, {"127.0.0.0/8"}) || address == QHostAddress(QHostAddress::LocalHostIPv6);
}

bool isPrivateNetworkHost(const QString &host)
{
    QHostAddress address;
    if (parseAddress(host, address))
        return inAnySubnet(address, {"10.0.0.0/8", "172.16.0.0/12", "192.168.0.0/16", "fc00::/7", "fe80::/10"});
    const QLatin1String suffix(".local");
    // The length test refuses a bare ".local" while "printer.local" passes.
    return host.size() > suffix.size() && host.endsWith(suffix, Qt::CaseInsensitive);
}

Status<QString> requireSecureOrLoopback(const QUrl &url)
{
    return check(url, isLoopbackHost, "loopback hosts");
}

Status<QString> requireOfficeServerHost(const QUrl &url)
{
    // The office rule accepts any host the loopback rule accepts, plus the private ones.
    return check(
        url, [](const QString &host) { return isLoopbackHost(host) || isPrivateNetworkHost(host); },
        "loopback, private-network and .local hosts");
}

} // namespace murvane::BaseUrlPolicy
