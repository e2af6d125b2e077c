/*
 * Stands in for the login item: status is a plain field, and each call appends its name to calls,
 * then either fails with the failure text or moves current to enabled or notRegistered.
 */
#pragma once
// A login item that records register/unregister calls and can be told to fail.

#include "Settings/LoginItemControlling.h"

#include <QStringList>

#include <optional>

namespace murvane::test {

class FakeLoginItem final : public LoginItemControlling {
public:
    explicit FakeLoginItem(LoginItemStatus status = LoginItemStatus::notRegistered) : current(status) {}

    LoginItemStatus status() const override { return current; }
    Status<QString> registerItem() override { return record(QStringLiteral("register"), LoginItemStatus::enabled); }
    Status<QString> unregisterItem() override
    {
        return record(QStringLiteral("unregister"), LoginItemStatus::notRegistered);
    }

    LoginItemStatus current;
    std::optional<QString> failure;
    QStringList calls;

private:
    Status<QString> record(const QString &call, LoginItemStatus after)
    {
        calls.append(call);
        // A failed call is still recorded and leaves current unchanged.
        if (failure)
            return Failure{*failure};
        current = after;
        return Success{};
    }
};

} // namespace murvane::test
