/*
 * Tests PasteContinuity, which records the last non-empty pasted text with its time and prefixes a
 * space to the next paste when it would otherwise run into that text. It also tests
 * PasteContinuityObservers, which clears the record when the mouse is pressed or another
 * application comes to the front. An injected clock pinned to m_recordedAt makes every age an
 * exact offset.
 */
#include "Injection/PasteContinuity.h"
#include "Injection/PasteContinuityObservers.h"
#include "testlib/FakeFrontmostApplicationSource.h"
#include "testlib/FakeMouseMonitor.h"
#include "testlib/TempHome.h"

#include <QTest>

using namespace murvane;
using namespace std::chrono_literals;
using Clock = PasteSpacing::Clock;

class PasteContinuityTest : public QObject {
    Q_OBJECT

    test::TempHome m_home;
    // A fixed instant that serves as the stamp of the recorded paste and as the base from which
    // each row's age is added.
    const Clock::time_point m_recordedAt = Clock::time_point(std::chrono::hours(480000));

    std::shared_ptr<PasteContinuity> recordedContinuity(const QString &previous)
    {
        // The clock returns the fixed instant, so recordPaste stamps exactly m_recordedAt.
        auto continuity = std::make_shared<PasteContinuity>([this] { return m_recordedAt; });
        continuity->recordPaste(previous);
        return continuity;
    }

private slots:
    void prepared_data()
    {
        QTest::addColumn<QString>("previous"); // empty: no paste recorded
        QTest::addColumn<qint64>("ageMs");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");

        // A space is added because "Hello" ends in a letter and "world" begins with one.
        QTest::newRow("continues a word") << "Hello" << 5'000LL << "world" << " world";
        QTest::newRow("no earlier paste") << "" << 5'000LL << "world" << "world";
        QTest::newRow("earlier paste ends in a blank") << "Hello " << 5'000LL << "world" << "world";
        QTest::newRow("earlier paste ends in a line break") << "Hello\n" << 5'000LL << "world" << "world";
        QTest::newRow("earlier paste ends in CR LF") << "Hello\r\n" << 5'000LL << "world" << "world";
        QTest::newRow("earlier paste ends in a no-break space") << "Hello\u00A0" << 5'000LL << "world" << "world";
        // Previous text ending in punctuation still asks for a space before a word.
        QTest::newRow("earlier paste ends in punctuation") << "Hello." << 5'000LL << "Next" << " Next";
        QTest::newRow("just under 600 s") << "Hello" << 599'999LL << "world" << " world";
        // The window is exclusive: 599 999 ms still continues, while exactly 600 000 ms no longer
        // does.
        QTest::newRow("exactly 600 s") << "Hello" << 600'000LL << "world" << "world";
        QTest::newRow("601 s") << "Hello" << 601'000LL << "world" << "world";
        // A negative age, with "now" before the stamp, is still treated as recent.
        QTest::newRow("clock moved backwards") << "Hello" << -30'000LL << "world" << " world";
        // Text beginning with an opening bracket, a comma or a blank gets no added space.
        QTest::newRow("opening parenthesis") << "Hello" << 5'000LL << "(aside)" << "(aside)";
        QTest::newRow("comma") << "Hello" << 5'000LL << ", and" << ", and";
        QTest::newRow("leading blank") << "Hello" << 5'000LL << " world" << " world";
        // Digits count like letters, in any script, as the Devanagari row shows.
        QTest::newRow("digit") << "Hello" << 5'000LL << "42 times" << " 42 times";
        QTest::newRow("Cyrillic letter") << "Привет" << 5'000LL << "мир" << " мир";
        QTest::newRow("Han letter") << "你好" << 5'000LL << "世界" << " 世界";
        QTest::newRow("Devanagari digit") << "नमस्ते" << 5'000LL << "५ बार" << " ५ बार";
        // A letter outside the BMP is judged as one code point, not as its surrogate halves, at
        // either end.
        QTest::newRow("letter outside the BMP") << "math" << 5'000LL << "𝒳 marks" << " 𝒳 marks";
        QTest::newRow("earlier paste ends outside the BMP") << "𝒳" << 5'000LL << "again" << " again";
        // An emoji is neither letter nor digit, so no space is added.
        QTest::newRow("emoji first") << "Hello" << 5'000LL << "🙂 ok" << "🙂 ok";
        QTest::newRow("empty text") << "Hello" << 5'000LL << "" << "";
    }
    void prepared()
    {
        QFETCH(QString, previous);
        QFETCH(qint64, ageMs);
        QFETCH(QString, text);
        QFETCH(QString, expected);

        const auto continuity = recordedContinuity(previous);
        // The age is added to the stamp to form the "now" passed to prepared.
        QCOMPARE(continuity->prepared(text, m_recordedAt + std::chrono::milliseconds(ageMs)), expected);
    }

    void recordKeepsTheLastNonEmptyText()
    {
        const auto continuity = recordedContinuity(QStringLiteral("first"));
        // Empty text leaves the earlier record and its time untouched.
        continuity->recordPaste(QString());
        QCOMPARE(continuity->lastPaste(), (PasteContinuity::Record{QStringLiteral("first"), m_recordedAt}));
        continuity->clear();
        // After clear() there is no record, so no space is added.
        QCOMPARE(continuity->prepared(QStringLiteral("next"), m_recordedAt), QStringLiteral("next"));
    }

    // A click anywhere or another application coming to the front ends the continuation; where
    // the desktop reports neither, nothing is recorded at all.
    void observersClearTheRecord_data()
    {
        QTest::addColumn<bool>("mouseAvailable");
        QTest::addColumn<bool>("switchesAvailable");
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("expected");

        QTest::newRow("mouse press") << true << true << "press" << "again";
        QTest::newRow("application switch") << true << true << "switch" << "again";
        QTest::newRow("nothing in between") << true << true << "" << " again";
        QTest::newRow("no mouse information") << false << true << "" << "again";
        QTest::newRow("no window information") << true << false << "" << "again";
    }
    // install() succeeds only when both the mouse and the application-switch sources are
    // available. In every other row nothing is recorded and no space is added.
    void observersClearTheRecord()
    {
        QFETCH(bool, mouseAvailable);
        QFETCH(bool, switchesAvailable);
        QFETCH(QString, event);
        QFETCH(QString, expected);

        auto continuity = std::make_shared<PasteContinuity>();
        auto mouse = std::make_shared<test::FakeMouseMonitor>();
        auto apps = std::make_shared<test::FakeFrontmostApplicationSource>();
        mouse->available = mouseAvailable;
        apps->available = switchesAvailable;
        PasteContinuityObservers observers(continuity, mouse, apps);
        QCOMPARE(observers.install(), mouseAvailable && switchesAvailable);

        // The paste is stamped by the default clock and prepared at Clock::now() just after, well
        // within the window.
        continuity->recordPaste(QStringLiteral("Hello"));
        if (event == QLatin1String("press"))
            mouse->press();
        else if (event == QLatin1String("switch"))
            apps->activate(RunningApplication{4242, QStringLiteral("kate"), QStringLiteral("kate")});
        QCOMPARE(continuity->prepared(QStringLiteral("again"), Clock::now()), expected);
    }

    // Passes as long as firing the sources after the observers and the record are both gone does
    // nothing harmful.
    void observersOutliveTheirRecord()
    {
        auto continuity = std::make_shared<PasteContinuity>();
        auto mouse = std::make_shared<test::FakeMouseMonitor>();
        auto apps = std::make_shared<test::FakeFrontmostApplicationSource>();
        {
            PasteContinuityObservers observers(continuity, mouse, apps);
            observers.install();
        }
        // By now the observers' scope has ended, and dropping this pointer may release the record
        // itself.
        continuity.reset();
        mouse->press(); // the record is gone: nothing to clear, nothing to crash on
        apps->activate(RunningApplication{1, {}, {}});
    }
};

QTEST_GUILESS_MAIN(PasteContinuityTest)
#include "PasteContinuityTest.moc"
