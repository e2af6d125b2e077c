// Quitting from the window (Ctrl+Q, the power button and the tray's Quit ask the same) while a
// file write never finishes, as on a home on a network share that stopped answering: the quit ends
// within the bound a signalled quit has, with status 0, and says what was cut. The app runs in a
// process of its own: this test, started again.

#include "Application/MurvaneApp.h"
#include "Application/QuitOnSignal.h"
#include "MainWindow/MainWindowController.h"
#include "Support/SerialQueue.h"
#include "Views/LinkedModules.h"
#include "testlib/DesktopCommands.h"
#include "testlib/DictationRig.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <future>

using namespace murvane;
using namespace murvane::test;

namespace {

const QByteArray childFlag = "--quit-with-a-hung-write";

int runApp(int argc, char **argv)
{
    QApplication application(argc, argv);
    QuitOnSignal bound;
    auto rig = std::make_unique<DictationRig>();
    // Its one task never returns; the teardown would wait for it for ever.
    auto hungWriter = std::make_unique<SerialQueue>(QStringLiteral("test.hung-writer"), SerialQueue::Purpose::fileWrites);
    std::promise<void> never;
    hungWriter->async([written = never.get_future().share()] { written.wait(); });
    MurvaneApp &app = rig->makeApp(AppDelegate::Environment::system(QString()));
    QObject::connect(&app, &MurvaneApp::quitting, &bound, &QuitOnSignal::quitBegan);
    QTimer::singleShot(0, &app, [&rig] { emit rig->appRoot().mainWindow().quitRequested(); });
    const int status = application.exec();
    rig.reset();
    hungWriter.reset();
    return status;
}

} // namespace

class QuitBoundTest : public QObject {
    Q_OBJECT

private slots:
    void aHungWriteIsCutAtTheBound()
    {
        QProcess app;
        app.setProgram(QCoreApplication::applicationFilePath());
        app.setArguments({QString::fromLatin1(childFlag)});
        const auto stop = qScopeGuard([&app] { stopProcess(app); });
        QElapsedTimer quit;
        quit.start();
        app.start();
        // The start and the kernel's teardown take what a loaded machine gives them; the quit's own
        // length is the one it reports.
        QVERIFY(app.waitForFinished(60000));
        const QString errors = QString::fromUtf8(app.readAllStandardError());
        QCOMPARE(app.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.exitCode(), 0);
        // The quit began once the app was built; the whole run is the upper bound of its length.
        QVERIFY2(errors.contains(QLatin1String("ended at once (cut: the teardown; file writes still under way (test.hung-writer))")),
                 qPrintable(errors));
        const qint64 ranMs = errors.section(QLatin1String("still running "), 1).section(QLatin1Char(' '), 0, 0).toLongLong();
        QVERIFY2(ranMs >= QuitOnSignal::Times().backstop.count() && ranMs < QuitOnSignal::Times().limit.count() + 500,
                 qPrintable(errors));
        qInfo("ended %lld ms after the quit began (%lld ms for the whole run)", ranMs, quit.elapsed());
    }
};

int main(int argc, char **argv)
{
    if (argc == 2 && QByteArray(argv[1]) == childFlag)
        return runApp(argc, argv);
    QCoreApplication application(argc, argv);
    QuitBoundTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "QuitBoundTest.moc"
