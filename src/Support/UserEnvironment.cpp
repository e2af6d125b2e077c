/*
 * Records the value each variable had before this process first overrides it, then rebuilds a
 * child environment from the current one with those values put back. setForThisProcess adds at
 * most one record per name under the registry's mutex before changing the environment. forChildren
 * reads the records under the same mutex. openUrl starts xdg-open with that rebuilt environment.
 */
#include "Support/UserEnvironment.h"

#include "Support/Log.h"

#include <QList>
#include <QProcess>

#include <mutex>
#include <optional>
#include <utility>

namespace murvane::UserEnvironment {

namespace {

struct Saved {
    QString name;
    // Empty when the variable was unset at the first override, so children get it removed rather
    // than set to an empty value.
    std::optional<QString> userValue;
};

struct Registry {
    std::mutex mutex;
    QList<Saved> saved;
};

Registry &registry()
{
    // Allocated once and never deleted, so calls made while statics are being destroyed still find
    // it.
    static auto *const instance = new Registry;
    return *instance;
}

} // namespace

void setForThisProcess(const char *name, const QByteArray &value)
{
    Registry &own = registry();
    {
        std::lock_guard lock(own.mutex);
        const QString key = QString::fromLatin1(name);
        const bool known = std::any_of(own.saved.cbegin(), own.saved.cend(),
                                       [&](const Saved &saved) { return saved.name == key; });
        // Only the first override of a name saves a value, so a second call keeps the user's value
        // and not the earlier override.
        if (!known) {
            own.saved.append({key, qEnvironmentVariableIsSet(name) ? std::optional(qEnvironmentVariable(name))
                                                                   : std::nullopt});
        }
    }
    qputenv(name, value);
}

QProcessEnvironment forChildren()
{
    // The system environment already holds this process's overrides; each saved name is then
    // restored or removed.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    Registry &own = registry();
    std::lock_guard lock(own.mutex);
    for (const Saved &saved : std::as_const(own.saved)) {
        if (saved.userValue)
            environment.insert(saved.name, *saved.userValue);
        else
            environment.remove(saved.name);
    }
    return environment;
}

bool openUrl(const QUrl &url)
{
    QProcess opener;
    opener.setProgram(QStringLiteral("xdg-open"));
    opener.setArguments({url.toString(QUrl::FullyEncoded)});
    opener.setProcessEnvironment(forChildren());
    opener.setStandardInputFile(QProcess::nullDevice());
    if (opener.startDetached())
        return true;
    // The address is left out: a sign-in page's carries its state.
    Log::coordinator().error(QStringLiteral("could not open a link (xdg-open: %1)").arg(opener.errorString()));
    return false;
}

} // namespace murvane::UserEnvironment
