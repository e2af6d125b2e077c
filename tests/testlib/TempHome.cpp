/*
 * Moves HOME and the four XDG base folders under a QTemporaryDir, recording each variable's
 * earlier state so the destructor can restore it. If the temporary directory could not be made,
 * nothing is changed.
 */
#include "testlib/TempHome.h"

#include <QDir>
#include <QStandardPaths>

namespace murvane::test {

TempHome::TempHome()
{
    if (!m_dir.isValid())
        return;
    // Qt caches nothing here, but QStandardPaths must not fall back to test mode paths either.
    QStandardPaths::setTestModeEnabled(false);
    setVariable("HOME", path());
    setVariable("XDG_CONFIG_HOME", configHome());
    setVariable("XDG_DATA_HOME", dataHome());
    setVariable("XDG_STATE_HOME", stateHome());
    setVariable("XDG_CACHE_HOME", cacheHome());
}

TempHome::~TempHome()
{
    // Restoring in reverse means a variable set twice ends with the value it had before the first
    // set.
    for (auto it = m_saved.crbegin(); it != m_saved.crend(); ++it) {
        if (it->second)
            qputenv(it->first.constData(), *it->second);
        else
            qunsetenv(it->first.constData());
    }
}

void TempHome::setVariable(const char *name, const QString &value)
{
    // An unset variable and one set to an empty value stay distinct, so the destructor unsets the
    // first kind instead of writing an empty string.
    std::optional<QByteArray> previous;
    if (qEnvironmentVariableIsSet(name))
        previous = qgetenv(name);
    m_saved.append({QByteArray(name), previous});
    qputenv(name, QFile::encodeName(value));
}

QString testDataPath(const QString &fileName)
{
    return qEnvironmentVariable("MURVANE_TEST_DATA") + QLatin1Char('/') + fileName;
}

} // namespace murvane::test
