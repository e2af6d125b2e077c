#pragma once
// A keyring that reads but refuses every write (locked, or its prompt dismissed): a sign-in then
// works until quit without being saved.

#include "Support/KeychainStore.h"

#include <memory>

namespace murvane::test {

class RefusingKeychainStore final : public KeychainStore {
public:
    explicit RefusingKeychainStore(std::shared_ptr<KeychainStore> inner) : m_inner(std::move(inner)) {}
    Status<KeychainError> set(const QByteArray &, const QString &, const QString &) override
    {
        return Failure{KeychainError{KeychainError::Locked, QStringLiteral("the prompt was dismissed")}};
    }
    Result<std::optional<QByteArray>, KeychainError> get(const QString &service, const QString &account) override
    {
        return m_inner->get(service, account);
    }
    Status<KeychainError> remove(const QString &service, const QString &account) override
    {
        return m_inner->remove(service, account);
    }

private:
    const std::shared_ptr<KeychainStore> m_inner;
};

} // namespace murvane::test
