/*
 * Keeps the in-memory store's items in one hash guarded by a mutex, and reads an app secret from
 * any store as UTF-8 text.
 */
#include "Support/KeychainStore.h"

#include <QStringDecoder>

namespace murvane {

QString InMemoryKeychainStore::key(const QString &service, const QString &account)
{
    return service + QChar(u'\0') + account;
}

Status<KeychainError> InMemoryKeychainStore::set(const QByteArray &data, const QString &service, const QString &account)
{
    std::lock_guard lock(m_mutex);
    // insert overwrites any earlier item under the same key, which is how set replaces one.
    m_storage.insert(key(service, account), data);
    return Success{};
}

Result<std::optional<QByteArray>, KeychainError> InMemoryKeychainStore::get(const QString &service, const QString &account)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_storage.constFind(key(service, account));
    if (it == m_storage.constEnd())
        return std::optional<QByteArray>();
    return std::optional<QByteArray>(*it);
}

Status<KeychainError> InMemoryKeychainStore::remove(const QString &service, const QString &account)
{
    std::lock_guard lock(m_mutex);
    m_storage.remove(key(service, account));
    return Success{};
}

QString readSecretText(KeychainStore &store, const QString &account)
{
    const auto item = store.get(KeychainAccounts::service, account);
    // A store error and a missing item both read as no secret.
    if (!item || !item.value())
        return {};
    // Stateless decoding with a hasError check turns invalid UTF-8 into "" instead of text with
    // replacement characters.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(*item.value());
    if (decoder.hasError())
        return {};
    return text;
}

} // namespace murvane
