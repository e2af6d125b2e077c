// Reads the focused field of another process over a private accessibility bus that the test
// starts itself. Runs under scripts/desktop-session (X display and session D-Bus).

#include "Platform/AtSpi/AtSpiFocusedTextReader.h"
#include "testlib/TempHome.h"
#include "testlib/TextWindowProcess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <csignal>

#include <unistd.h>

using namespace murvane;

namespace {

const QString rememberedLine = QStringLiteral("remember this line");

// Asks the session bus whether our launcher holds its name yet; calling the launcher itself would
// have D-Bus start another one.
bool accessibilityBusIsUp()
{
    QProcess query;
    query.start(QStringLiteral("dbus-send"),
                {"--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                 "org.freedesktop.DBus.NameHasOwner", "string:org.a11y.Bus"});
    return query.waitForFinished(2000) && query.readAllStandardOutput().contains("boolean true");
}

} // namespace

class AtSpiFocusedTextReaderTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempHome> m_home;
    QProcess m_busLauncher;
    std::unique_ptr<AtSpiFocusedTextReader> m_reader;
    std::unique_ptr<test::TextWindowProcess> m_window;

    bool m_answeredOffMainThread = false;

    // Asks and waits for the answer, which always comes within the reader's time limit.
    std::optional<QString> read(qint64 pid)
    {
        auto answer = std::make_shared<std::optional<std::optional<QString>>>();
        m_reader->focusedText(pid, this, [this, answer](std::optional<QString> value) {
            *answer = std::move(value);
            m_answeredOffMainThread = m_answeredOffMainThread || QThread::currentThread() != qApp->thread();
        });
        if (!QTest::qWaitFor([&] { return answer->has_value(); }, 5000))
            return QStringLiteral("no answer");
        return **answer;
    }
    std::optional<QString> read() { return read(m_window->pid()); }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY") || qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("needs an X display and a session bus: run under scripts/desktop-session");
        if (test::TextWindowProcess::program().isEmpty())
            QSKIP("MURVANE_TEXT_WINDOW is not set (run through ctest)");
        m_home = std::make_unique<test::TempHome>();

        m_busLauncher.start(QStringLiteral("/usr/libexec/at-spi-bus-launcher"), {"--launch-immediately"});
        QVERIFY2(m_busLauncher.waitForStarted(5000), "at-spi2-core is not installed");
        QTRY_VERIFY_WITH_TIMEOUT(accessibilityBusIsUp(), 10000);

        QProcessEnvironment environment;
        environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        environment.insert(QStringLiteral("MURVANE_TEXT_WINDOW_TEXT"), rememberedLine);
        m_window = std::make_unique<test::TextWindowProcess>();
        QVERIFY(m_window->start({}, environment));

        // The field was focused before the reader (the first of this process) started: no focus
        // event will tell it, so it is found in the active window.
        m_reader = std::make_unique<AtSpiFocusedTextReader>();
        QTRY_VERIFY_WITH_TIMEOUT(m_reader->isListening(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(read(), std::optional(rememberedLine), 10000);
        m_window->send(QStringLiteral("set"), QStringLiteral("secret"), QStringLiteral("hunter2"));
    }

    void cleanupTestCase()
    {
        m_window.reset();
        m_reader.reset();
        if (m_busLauncher.state() != QProcess::NotRunning) {
            m_busLauncher.terminate();
            if (!m_busLauncher.waitForFinished(5000))
                m_busLauncher.kill();
        }
    }

    void init()
    {
        m_window->send(QStringLiteral("focus"), QStringLiteral("field"));
        QTRY_COMPARE_WITH_TIMEOUT(read(), std::optional(rememberedLine), 10000);
    }

    void readsTheLiveValue()
    {
        m_window->send(QStringLiteral("set"), QStringLiteral("field"), QStringLiteral("edited by the user"));
        QTRY_COMPARE(read(), std::optional(QStringLiteral("edited by the user")));
        m_window->send(QStringLiteral("set"), QStringLiteral("field"), rememberedLine);
        QTRY_COMPARE(read(), std::optional(rememberedLine));
    }

    // Once focus has moved away from the plain field, the read must be none, and a password must
    // never come through, not even for a moment.
    void readsNone_data()
    {
        QTest::addColumn<QString>("widget");
        QTest::newRow("password field") << "secret";
        QTest::newRow("password field exposing its text") << "leaky-secret";
        QTest::newRow("empty field") << "blank";
        QTest::newRow("slider (no text)") << "slider";
    }
    void readsNone()
    {
        QFETCH(QString, widget);
        m_window->send(QStringLiteral("focus"), widget);
        std::optional<QString> value;
        bool passwordSeen = false;
        QVERIFY(QTest::qWaitFor([&] {
            value = read();
            passwordSeen = passwordSeen || value == std::optional(QStringLiteral("hunter2"));
            return value != std::optional(rememberedLine);
        }, 10000));
        QVERIFY(!passwordSeen);
        QCOMPARE(value, std::nullopt);
    }

    void cleanup() { QVERIFY(!m_answeredOffMainThread); }

    void readsNoneForAnotherProcess()
    {
        QCOMPARE(read(qint64(::getpid())), std::nullopt);
        QCOMPARE(read(0), std::nullopt);
    }

    // An application that does not answer holds up neither the caller nor its event loop, and
    // the read still ends within the time limit.
    void unresponsiveApplicationHoldsUpNobody()
    {
        QCOMPARE(::kill(pid_t(m_window->pid()), SIGSTOP), 0);
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&] { ++ticks; });
        ticker.start(10);
        bool answered = false;
        std::optional<QString> value = QStringLiteral("not answered");
        QObject asker; // gone before what the answer writes to
        QElapsedTimer clock;
        clock.start();
        m_reader->focusedText(m_window->pid(), &asker, [&](std::optional<QString> text) {
            answered = true;
            value = std::move(text);
        });
        const bool answeredInCall = answered;
        const bool arrived = QTest::qWaitFor([&] { return answered; }, 5000);
        const qint64 took = clock.elapsed();
        ::kill(pid_t(m_window->pid()), SIGCONT);
        QVERIFY(!answeredInCall);
        QVERIFY(arrived);
        QCOMPARE(value, std::nullopt);
        // The stopped application really kept the read waiting (a call's time-out), but no longer
        // than the reader's limit.
        QVERIFY2(took >= 300 && took <= 2000, qPrintable(QString::number(took)));
        QVERIFY2(ticks >= took / 10 / 4, qPrintable(QStringLiteral("%1 ticks in %2 ms").arg(ticks).arg(took)));
    }

    void noAnswerOnceTheAskerIsGone()
    {
        bool answered = false;
        auto asker = std::make_unique<QObject>();
        m_reader->focusedText(m_window->pid(), asker.get(), [&](std::optional<QString>) { answered = true; });
        asker.reset();
        QTest::qWait(1500); // past the time limit
        QVERIFY(!answered);
    }

    // Readers come and go with reads in flight while focus moves, two at a time: all of them
    // share the one accessibility thread, and none leaves anything there that outlives it.
    // Meant for the AddressSanitizer build too.
    void readersComeAndGoUnderLoad()
    {
        int answers = 0; // the lasting reader's
        for (int round = 0; round < 40; ++round) {
            auto reader = std::make_unique<AtSpiFocusedTextReader>();
            auto other = std::make_unique<AtSpiFocusedTextReader>();
            for (int i = 0; i < 25; ++i) {
                reader->focusedText(m_window->pid(), this, [](std::optional<QString>) {});
                other->focusedText(i % 2 ? m_window->pid() : 0, this, [](std::optional<QString>) {});
            }
            m_reader->focusedText(m_window->pid(), this, [&](std::optional<QString>) { ++answers; });
            m_window->send(QStringLiteral("focus"), round % 2 ? QStringLiteral("field") : QStringLiteral("blank"));
            QTest::qWait(round % 4); // some answers arrive, others are still on their way
            (round % 2 ? reader : other).reset();
            QTest::qWait(1);
        }
        QTRY_COMPARE(answers, 40);
        m_window->send(QStringLiteral("focus"), QStringLiteral("field"));
        QTRY_COMPARE(read(), std::optional(rememberedLine));
    }
};

QTEST_GUILESS_MAIN(AtSpiFocusedTextReaderTest)
#include "AtSpiFocusedTextReaderTest.moc"
