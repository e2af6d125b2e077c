// Runs the tst_*.qml files beside this file against the Murvane module. Any QML warning while they
// run (a broken binding, an unknown property, a type error) fails the run, so a view that only
// "mostly works" does not pass.

#include "App/Lists/HistoryModel.h"
#include "MainWindow/MainWindowFixture.h"
#include "MainWindow/MainWindowShell.h"
#include "Views/LinkedModules.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QVariantMap>
#include <QtQuickTest>

#include <cstdio>
#include <list>

// Builds main-window shells for the view tests over the test kit's state, permissions and desktop,
// and sets what the views show. Everything it made lives until the test file ends.
class MainWindowViewFixture : public QObject {
    Q_OBJECT

public:
    // {signedIn, allGranted, accountService, section}: signed in with everything granted on Home,
    // in a build that can sign in, unless told.
    Q_INVOKABLE murvane::MainWindowShell *createShell(const QVariantMap &options)
    {
        murvane::test::MainWindowFixture::Options made;
        made.signedIn = options.value(QStringLiteral("signedIn"), true).toBool();
        made.allGranted = options.value(QStringLiteral("allGranted"), true).toBool();
        made.accountService = options.value(QStringLiteral("accountService"), true).toBool();
        auto &fixture = m_fixtures.emplace_back(made);
        fixture.router.setSelectionName(options.value(QStringLiteral("section"), QStringLiteral("home")).toString());
        m_current = &fixture;
        // Owned here, not by the engine: the view only borrows it.
        auto *shell = new murvane::MainWindowShell(*fixture.state, *fixture.permissions, fixture.router,
                                                   &fixture.desktop, this);
        QQmlEngine::setObjectOwnership(shell, QQmlEngine::CppOwnership);
        return shell;
    }

    // The last shell's state: "idle", "recording", "processing", "success", "noSpeech" or "error".
    Q_INVOKABLE void setDictationState(const QString &kind)
    {
        const auto parsed = QMetaEnum::fromType<murvane::DictationStateKind>().keyToValue(kind.toUtf8().constData());
        m_current->state->setState({murvane::DictationStateKind(parsed), QString()});
    }
    Q_INVOKABLE void setPaused(bool paused) { m_current->state->setIsPaused(paused); }
    Q_INVOKABLE void setDesktopDark(bool dark) { m_current->desktop.setPrefersDark(dark); }
    Q_INVOKABLE void setReduceMotion(bool reduce) { m_current->desktop.setReduceMotion(reduce); }
    // The last shell's permissions as the next poll reads them: all three granted, or
    // accessibility missing.
    Q_INVOKABLE void setAllGranted(bool granted)
    {
        m_current->checker->statuses.accessibility =
            granted ? murvane::PermissionStatus::granted : murvane::PermissionStatus::denied;
    }
    Q_INVOKABLE QString storedAppearance() const
    {
        return murvane::rawValue(m_current->app.preferences.appearance());
    }
    // A dictation made now in the last shell's history (newest first), with its transcript as heard.
    Q_INVOKABLE void addHistory(const QString &text, const QString &rawText = {})
    {
        m_current->app.now = QDateTime::currentDateTime();
        m_current->state->history().appendHistory(text, 3.0, rawText.isEmpty() ? std::nullopt : std::optional(rawText));
    }
    Q_INVOKABLE QStringList historyTexts() const
    {
        QStringList texts;
        for (const murvane::HistoryEntry &entry : m_current->state->history().entries())
            texts.append(entry.text);
        return texts;
    }
    // A folder where the last shell's data file `name` belongs: every write of it fails.
    Q_INVOKABLE bool blockFile(const QString &name) const { return QDir().mkpath(m_current->app.path(name)); }
    Q_INVOKABLE QString clipboardText() const { return QGuiApplication::clipboard()->text(); }

private:
    std::list<murvane::test::MainWindowFixture> m_fixtures;
    murvane::test::MainWindowFixture *m_current = nullptr;
};

class ViewsQuickTestSetup : public QObject {
    Q_OBJECT

public:
    int warningCount() const { return m_warnings; }

public slots:
    // Each test file gets an engine of its own. Its warnings are counted at the source: a message
    // handler cannot see them, as the test logger takes over message handling once the first
    // test case starts and never passes a message on.
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        connect(engine, &QQmlEngine::warnings, this, [this](const QList<QQmlError> &warnings) {
            m_warnings += int(warnings.size());
            for (const QQmlError &warning : warnings)
                std::fprintf(stderr, "QML warning: %s\n", qPrintable(warning.toString()));
        });
        engine->rootContext()->setContextProperty(QStringLiteral("mainWindowFixture"), &m_mainWindow);
    }

private:
    int m_warnings = 0;
    MainWindowViewFixture m_mainWindow;
};

int main(int argc, char **argv)
{
    ViewsQuickTestSetup setup;
    const int failures = quick_test_main_with_setup(argc, argv, "ViewsQuickTest", QUICK_TEST_SOURCE_DIR, &setup);
    if (setup.warningCount() > 0) {
        std::fprintf(stderr, "FAIL: %d QML warning(s) while the tests ran\n", setup.warningCount());
        return failures > 0 ? failures : 1;
    }
    return failures;
}

#include "ViewsQuickTest.moc"
