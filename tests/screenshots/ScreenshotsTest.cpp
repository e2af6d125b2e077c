// Runs the screenshot tool into a temporary folder on the test session's display and checks that
// every screen it lists was written, at its size, and really shows something.

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

class ScreenshotsTest : public QObject {
    Q_OBJECT

    QString m_tool;

    QProcessEnvironment toolEnvironment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        return environment;
    }

private slots:
    void initTestCase()
    {
        m_tool = qEnvironmentVariable("MURVANE_SCREENSHOTS_TOOL");
        QVERIFY2(!m_tool.isEmpty(), "MURVANE_SCREENSHOTS_TOOL is not set (run through ctest)");
        QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs an X display: run under scripts/desktop-session");
    }

    void everyScreenIsWrittenAndShowsSomething()
    {
        QProcess list;
        list.start(m_tool, {QStringLiteral("--list")});
        QVERIFY(list.waitForFinished(30000));
        QCOMPARE(list.exitCode(), 0);
        const QStringList rows = QString::fromUtf8(list.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);

        // The overlay's states must be among them, light and dark, and the overlay as a desktop
        // without a compositor shows it.
        const QStringList required = {"overlay-recording", "overlay-processing", "overlay-error",
                                      "overlay-error-long", "overlay-recording-nocompositor",
                                      "overlay-error-nocompositor"};
        for (const QString &scene : required) {
            for (const char *appearance : {"light", "dark"}) {
                const QString row = QStringLiteral("%1-%2.png 360 160").arg(scene, QLatin1String(appearance));
                QVERIFY2(rows.contains(row), qPrintable(row));
            }
        }

        QTemporaryDir directory;
        QVERIFY(directory.isValid());
        QProcess tool;
        tool.setProcessEnvironment(toolEnvironment());
        tool.start(m_tool, {directory.path()});
        // Judged by its progress, not by a time: a loaded machine draws slowly, but each screen is
        // written in turn. One that stops writing is stuck.
        qsizetype written = 0;
        QElapsedTimer sinceLast;
        sinceLast.start();
        while (!tool.waitForFinished(1000)) {
            const qsizetype now = QDir(directory.path()).entryList(QDir::Files).size();
            if (now != written) {
                written = now;
                sinceLast.restart();
            }
            QVERIFY2(sinceLast.elapsed() < 120000,
                     qPrintable(QStringLiteral("no screen written for 2 minutes after %1 of %2").arg(written).arg(rows.size())));
        }
        QVERIFY2(tool.exitCode() == 0, tool.readAllStandardError().constData());

        for (const QString &row : rows) {
            const QStringList fields = row.split(u' ');
            QCOMPARE(fields.size(), 3);
            const QString name = fields[0];
            const QImage image(QDir(directory.path()).filePath(name));
            QVERIFY2(!image.isNull(), qPrintable(name));
            QCOMPARE(image.size(), QSize(fields[1].toInt(), fields[2].toInt()));

            // Not one colour, and something drawn over the background: for the overlay, in the
            // bottom band where its wave sits (the corner shows only the backdrop); for a window's
            // screen, anywhere (a progress indicator or a page title may be all it shows).
            const bool overlay = name.startsWith(QLatin1String("overlay-"));
            QSet<QRgb> colours;
            int drawn = 0;
            const QRgb corner = image.pixel(image.width() - 1, image.height() - 1);
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const QRgb pixel = image.pixel(x, y);
                    colours.insert(pixel);
                    if ((!overlay || y >= image.height() - 90) && pixel != corner)
                        ++drawn;
                }
            }
            QVERIFY2(colours.size() > 16, qPrintable(name));
            // The window's loading screen is a small spinner alone.
            const int least = overlay ? 500 : 100;
            QVERIFY2(drawn > least, qPrintable(QStringLiteral("%1: %2 drawn pixels").arg(name).arg(drawn)));
        }
    }
};

QTEST_GUILESS_MAIN(ScreenshotsTest)
#include "ScreenshotsTest.moc"
