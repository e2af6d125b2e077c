#pragma once
// A keyring of gnome-keyring's own beside the session's default one, for the desktop tests that
// need a locked collection: made, filled, locked and unlocked with its password over gnome-keyring's
// internal interface (no prompt), deleted on destruction. The only prompt is the one a call of the
// app raises. And a wait for that unlock prompt's window on the display.

#include <QByteArray>
#include <QString>

#include <functional>

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GVariant GVariant;
typedef struct _GError GError;

namespace murvane::test {

class SideKeyring {
public:
    explicit SideKeyring(const QString &label);
    ~SideKeyring();
    SideKeyring(const SideKeyring &) = delete;
    SideKeyring &operator=(const SideKeyring &) = delete;

    bool isValid() const { return !m_path.isEmpty(); }
    QString error() const { return m_error; }

    bool addItem(const QString &service, const QString &account, const QByteArray &data);
    bool lock();
    bool unlock();

private:
    GVariant *secret(const QByteArray &value) const;
    GVariant *call(const char *path, const char *interface, const char *method, GVariant *arguments);
    static bool release(GVariant *reply);
    void fail(GError *error);

    GDBusConnection *m_bus = nullptr;
    QByteArray m_session;
    QByteArray m_path;
    QByteArray m_password = QByteArrayLiteral("side-keyring-password");
    QString m_error;
};

// Waits for the unlock prompt on the display; its window, or empty once `gaveUp` says so (the
// call returned without one) or after 30 s.
QString waitForUnlockPrompt(const std::function<bool()> &gaveUp);

} // namespace murvane::test
