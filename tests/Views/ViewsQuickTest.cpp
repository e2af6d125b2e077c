// Runs the tst_*.qml files beside this file against the Murvane module. Any QML warning while they
// run (a broken binding, an unknown property, a type error) fails the run, so a view that only
// "mostly works" does not pass.

#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

#include <cstdio>

Q_IMPORT_QML_PLUGIN(MurvanePlugin)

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
        connect(engine, &QQmlEngine::warnings, this,
                [this](const QList<QQmlError> &warnings) { m_warnings += int(warnings.size()); });
    }

private:
    int m_warnings = 0;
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
