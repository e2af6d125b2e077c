#pragma once
// The identity providers of the browser sign-ins, with their wire names.

#include "Support/RawEnum.h"

#include <QObject>

#include <array>

namespace murvane {

// A namespace of its own gives the enum a meta-object; code says murvane::OAuthProvider.
namespace OAuthProviderEnum {
Q_NAMESPACE

enum class OAuthProvider { google, apple };
Q_ENUM_NS(OAuthProvider)

constexpr auto rawValueTable(OAuthProvider)
{
    return std::array{RawCase{OAuthProvider::google, "google"}, RawCase{OAuthProvider::apple, "apple"}};
}

} // namespace OAuthProviderEnum

using OAuthProviderEnum::OAuthProvider;

} // namespace murvane
