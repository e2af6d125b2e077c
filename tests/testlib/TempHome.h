#pragma once
// Points HOME and every XDG folder at a fresh temporary directory for the fixture's lifetime,
// so no test reads or writes the real user's files.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QTemporaryDir>

#include <optional>

namespace murvane::test {

class TempHome final {
public:
    TempHome();
    ~TempHome(); // restores the previous environment
    TempHome(const TempHome &) = delete;
    TempHome &operator=(const TempHome &) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString configHome() const { return path() + QStringLiteral("/config"); }
    QString dataHome() const { return path() + QStringLiteral("/data"); }
    QString stateHome() const { return path() + QStringLiteral("/state"); }
    QString cacheHome() const { return path() + QStringLiteral("/cache"); }

private:
    void setVariable(const char *name, const QString &value);

    QTemporaryDir m_dir;
    QList<QPair<QByteArray, std::optional<QByteArray>>> m_saved;
};

// The folder of checked-in fixture files (tests/data).
QString testDataPath(const QString &fileName);

} // namespace murvane::test
