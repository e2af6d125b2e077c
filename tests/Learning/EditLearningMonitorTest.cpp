/*
 * Drives EditLearningMonitor with a fake focused-text reader and a recording log sink to pin down
 * three things: when a paste is watched, when the field is read back, and what is reported.
 * recordPaste keeps a snapshot of a long-enough paste into an application with a process id.
 * Either the recheck timer or checkPendingSnapshot then clears that snapshot and asks the reader
 * for that pid's text. Any replaced words go to onCorrections with the application name, while the
 * log gets only a count and the reason. isEnabled is asked at the paste and again at the check.
 * init gives each test a fresh reader and monitor whose callbacks read m_enabled and fill
 * m_reports.
 */
#include "Learning/EditLearningMonitor.h"
#include "Support/Log.h"
#include "testlib/FakeFocusedTextReader.h"
#include "testlib/RecordingLogSink.h"

#include <QTest>

#include <memory>

using namespace murvane;
using namespace std::chrono_literals;

namespace {

// The fake reader's texts are keyed by this pid, and its requests record it.
constexpr qint64 editorPid = 4242;
const QString pasted = QStringLiteral("I met John at the cafe");
// Differs from `pasted` in one word only, which yields the single correction John→Jon.
const QString edited = QStringLiteral("I met Jon at the cafe");
const QList<ObservedCorrection> johnToJon = {{QStringLiteral("John"), QStringLiteral("Jon")}};

// The name may be empty, in which case the snapshot and the report carry no appName.
RunningApplication editor(const QString &name = QStringLiteral("Mousepad"))
{
    return RunningApplication {editorPid, QStringLiteral("mousepad"), name};
}

// Holds the arguments of one onCorrections call.
struct Report {
    QList<ObservedCorrection> corrections;
    std::optional<QString> appName;
};

} // namespace

class EditLearningMonitorTest : public QObject {
    Q_OBJECT

    std::shared_ptr<test::RecordingLogSink> m_log = std::make_shared<test::RecordingLogSink>();
    std::shared_ptr<test::FakeFocusedTextReader> m_reader;
    std::unique_ptr<EditLearningMonitor> m_monitor;
    // onCorrections appends one Report per call, and isEnabled returns m_enabled.
    QList<Report> m_reports;
    bool m_enabled = true;

    // A short recheck, so the timer's own check is seen.
    static constexpr auto recheck = 50ms;

    // Collects only the messages logged under the "coordinator" category.
    QStringList logLines() const
    {
        QStringList lines;
        for (const auto &entry : m_log->entriesIn(QStringLiteral("coordinator")))
            lines.append(entry.message);
        return lines;
    }

    // Long enough for any timer of the monitor and any answer of the reader.
    static void settle() { QTest::qWait(int(recheck.count()) * 4); }

private slots:
    // Routes the system log to the recording sink for the whole run. cleanupTestCase detaches it
    // again.
    void initTestCase() { Log::setSystemSink(m_log); }
    void cleanupTestCase() { Log::setSystemSink(nullptr); }

    void init()
    {
        m_log->clear();
        m_reports.clear();
        m_enabled = true;
        m_reader = std::make_shared<test::FakeFocusedTextReader>();
        // Uses the 50 ms recheck, so the timer's own check fires within settle().
        m_monitor = std::make_unique<EditLearningMonitor>(m_reader, recheck);
        m_monitor->isEnabled = [this] { return m_enabled; };
        m_monitor->onCorrections = [this](const QList<ObservedCorrection> &corrections, const std::optional<QString> &appName) {
            m_reports.append({corrections, appName});
        };
    }

    // A monitor with neither callback set still watches, checks on its timer and logs. An unset
    // isEnabled therefore counts as on.
    void unsetCallbacksReportNowhereAndCountAsOn()
    {
        EditLearningMonitor monitor(m_reader, recheck);
        m_reader->texts[editorPid] = edited;
        monitor.recordPaste(pasted, editor());
        QVERIFY(monitor.snapshot());
        QTRY_COMPARE(logLines(), QStringList {"[editlearn] 1 correction(s) observed (timer)"});
    }

    void watchesOnlyLongEnoughPastesIntoAKnownApplication_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("pid"); // -1: no application
        QTest::addColumn<bool>("watched");
        QTest::newRow("11 characters") << "hello world" << editorPid << false;
        // The minimum is 12 characters: 11 is ignored and 12 is watched.
        QTest::newRow("12 characters") << "hello world!" << editorPid << true;
        // 12 UTF-16 units, but the accented letter is one character.
        QTest::newRow("11 characters in 12 units") << QString::fromUtf8("hello worle\u0301") << editorPid << false;
        // The emoji takes two UTF-16 units, giving 13 units but 12 characters, so the paste is
        // watched.
        QTest::newRow("12 characters with an emoji") << QString::fromUtf8("hello world🚀") << editorPid << true;
        // -1 stands for no application and 0 for an application without a process id. Neither is
        // watched.
        QTest::newRow("no application") << pasted << qint64(-1) << false;
        QTest::newRow("an application without a process id") << pasted << qint64(0) << false;
    }
    void watchesOnlyLongEnoughPastesIntoAKnownApplication()
    {
        QFETCH(QString, text);
        QFETCH(qint64, pid);
        QFETCH(bool, watched);
        std::optional<RunningApplication> app;
        if (pid >= 0)
            app = RunningApplication {pid, QStringLiteral("mousepad"), QStringLiteral("Mousepad")};
        m_monitor->recordPaste(text, app);
        QCOMPARE(m_monitor->snapshot().has_value(), watched);
        if (watched) {
            QCOMPARE(m_monitor->snapshot()->pastedText, text);
            QCOMPARE(m_monitor->snapshot()->pid, pid);
        }
        settle();
        // Once the timer has had time to fire, the reader is asked exactly once for a watched
        // paste and never otherwise.
        QCOMPARE(m_reader->requests.size(), watched ? 1 : 0);
    }

    // A short paste leaves the earlier one pending.
    void ignoredPasteKeepsTheEarlierSnapshot()
    {
        m_monitor->recordPaste(pasted, editor());
        // Neither a short paste nor a paste without an application replaces the pending snapshot.
        m_monitor->recordPaste(QStringLiteral("too short"), editor());
        m_monitor->recordPaste(pasted + QStringLiteral(" again"), std::nullopt);
        QVERIFY(m_monitor->snapshot());
        QCOMPARE(m_monitor->snapshot()->pastedText, pasted);
    }

    void reportsReplacedWordsWithTheApplicationName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<std::optional<QString>>("appName");
        QTest::newRow("named") << "Mousepad" << std::optional<QString>(QStringLiteral("Mousepad"));
        QTest::newRow("unnamed") << "" << std::optional<QString>();
    }
    void reportsReplacedWordsWithTheApplicationName()
    {
        QFETCH(QString, name);
        QFETCH(std::optional<QString>, appName);
        m_reader->texts[editorPid] = edited;
        m_monitor->recordPaste(pasted, editor(name));
        QCOMPARE(m_monitor->snapshot()->appName, appName);

        QTRY_COMPARE(m_reports.size(), 1);
        QCOMPARE(m_reports[0].corrections, johnToJon);
        QCOMPARE(m_reports[0].appName, appName);
        // The check reads the field of the pasted-into process only, and only once.
        QCOMPARE(m_reader->requests, QList<qint64> {editorPid});
        QCOMPARE(logLines(), QStringList {"[editlearn] 1 correction(s) observed (timer)"});
        QVERIFY(!m_monitor->snapshot());
        // Counts and the reason only: no word of the user's text reaches the log.
        for (const auto &entry : m_log->entries())
            QVERIFY2(!entry.message.contains("John") && !entry.message.contains("Jon"), qPrintable(entry.message));
    }

    void disabledAtPasteRecordsNothing()
    {
        m_enabled = false;
        m_reader->texts[editorPid] = edited;
        m_monitor->recordPaste(pasted, editor());
        // Disabled at paste time, no snapshot is taken. Re-enabling and forcing a check then finds
        // nothing to read.
        QVERIFY(!m_monitor->snapshot());
        m_enabled = true;
        m_monitor->checkPendingSnapshot(QStringLiteral("next-dictation"));
        settle();
        QVERIFY(m_reader->requests.isEmpty());
        QVERIFY(m_reports.isEmpty());
    }

    void disabledAfterPasteDropsTheSnapshotSilently_data()
    {
        QTest::addColumn<QString>("reason");
        QTest::newRow("next dictation") << "next-dictation";
        QTest::newRow("timer") << "timer";
    }
    void disabledAfterPasteDropsTheSnapshotSilently()
    {
        QFETCH(QString, reason);
        m_reader->texts[editorPid] = edited;
        m_monitor->recordPaste(pasted, editor());
        // Disabling after the paste makes the check drop the snapshot without reading, reporting
        // or logging. In the "timer" row, settle() lets the 50 ms timer make that check.
        m_enabled = false;
        if (reason == QStringLiteral("next-dictation"))
            m_monitor->checkPendingSnapshot(reason);
        settle();
        QVERIFY(!m_monitor->snapshot());
        QVERIFY(m_reader->requests.isEmpty());
        QVERIFY(m_reports.isEmpty());
        QVERIFY(logLines().isEmpty());
    }

    void nextDictationChecksAtOnceAndCancelsTheTimer()
    {
        // The 300 ms recheck leaves time to check explicitly well before the timer would fire.
        auto monitor = std::make_unique<EditLearningMonitor>(m_reader, 300ms);
        int reports = 0;
        monitor->onCorrections = [&reports](const QList<ObservedCorrection> &, const std::optional<QString> &) { ++reports; };
        m_reader->texts[editorPid] = edited;
        monitor->recordPaste(pasted, editor());
        monitor->checkPendingSnapshot(QStringLiteral("next-dictation"));
        QVERIFY(!monitor->snapshot());
        QTRY_COMPARE(reports, 1);
        // Waiting past 300 ms shows the timer was stopped, because no second report arrives.
        QTest::qWait(600); // past the cancelled timer
        QCOMPARE(reports, 1);
        QCOMPARE(m_reader->requests.size(), 1);
        QCOMPARE(logLines(), QStringList {"[editlearn] 1 correction(s) observed (next-dictation)"});
    }

    void secondPasteReplacesTheFirstAndRestartsTheTimer()
    {
        // The 1000 ms recheck is restarted by the second paste at 400 ms. At 1200 ms the first
        // paste's deadline has passed with no request, and the check comes at about 1400 ms.
        auto monitor = std::make_unique<EditLearningMonitor>(m_reader, 1000ms);
        QList<ObservedCorrection> seen;
        monitor->onCorrections = [&seen](const QList<ObservedCorrection> &corrections, const std::optional<QString> &) {
            seen += corrections;
        };
        const QString second = QStringLiteral("see you at the office on monday");
        // Against the second paste, this field yields monday→Tuesday, so the report can only come
        // from the second snapshot.
        m_reader->texts[editorPid] = QStringLiteral("see you at the office on Tuesday");
        monitor->recordPaste(pasted, editor());
        QTest::qWait(400);
        monitor->recordPaste(second, editor());
        QTest::qWait(800); // the first paste's second has passed
        QVERIFY(m_reader->requests.isEmpty());
        QCOMPARE(monitor->snapshot()->pastedText, second);
        QTRY_COMPARE(seen, (QList<ObservedCorrection> {{QStringLiteral("monday"), QStringLiteral("Tuesday")}}));
        QCOMPARE(m_reader->requests.size(), 1);
    }

    // The snapshot is gone the moment the check starts: a paste while the field is read is the
    // next one to check, and the answer belongs to the paste it was asked for.
    void checkTakesTheSnapshotBeforeTheAnswer()
    {
        m_reader->texts[editorPid] = edited;
        m_monitor->recordPaste(pasted, editor());
        m_monitor->checkPendingSnapshot(QStringLiteral("next-dictation"));
        // The second check finds no snapshot and sends no request, so the total stays at one.
        m_monitor->checkPendingSnapshot(QStringLiteral("next-dictation")); // nothing pending
        const QString next = QStringLiteral("another dictation entirely");
        // A paste made while the first answer is outstanding becomes the new snapshot, and the
        // answer is still matched against the first paste.
        m_monitor->recordPaste(next, editor());
        QCOMPARE(m_monitor->snapshot()->pastedText, next);
        QTRY_COMPARE(m_reports.size(), 1);
        QCOMPARE(m_reports[0].corrections, johnToJon);
        QCOMPARE(m_reader->requests.size(), 1);
        // The first answer does not clear the later snapshot.
        QVERIFY(m_monitor->snapshot());
    }

    void unreadableFieldIsSkipped_data()
    {
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QString>("text");
        // No text element at all and an empty text are both treated as unreadable and only logged.
        QTest::newRow("no text element") << false << QString();
        QTest::newRow("empty field") << true << QString();
    }
    void unreadableFieldIsSkipped()
    {
        QFETCH(bool, readable);
        QFETCH(QString, text);
        if (readable)
            m_reader->texts[editorPid] = text;
        m_monitor->recordPaste(pasted, editor());
        QTRY_COMPARE(logLines(), QStringList {QString::fromUtf8("[editlearn] field unreadable (timer) → skip")});
        QVERIFY(m_reports.isEmpty());
    }

    void withoutAReaderTheFieldIsUnreadable()
    {
        // With a null reader, the explicit check logs "unreadable" at once. That is why a plain
        // QCOMPARE is used here and not QTRY.
        EditLearningMonitor monitor(nullptr, recheck);
        monitor.recordPaste(pasted, editor());
        monitor.checkPendingSnapshot(QStringLiteral("next-dictation"));
        QCOMPARE(logLines(), QStringList {QString::fromUtf8("[editlearn] field unreadable (next-dictation) → skip")});
    }

    void fieldsThatGiveNoCorrectionReportAndLogNothing_data()
    {
        QTest::addColumn<QString>("field");
        // These three fields yield no correction: the same text, the paste with text typed around
        // it, and an unrelated field.
        QTest::newRow("unchanged") << pasted;
        QTest::newRow("typed around") << QStringLiteral("Dear all, ") + pasted + QStringLiteral(". Cheers");
        QTest::newRow("another field of the application") << "Quarterly numbers are due next Friday, please send them";
    }
    void fieldsThatGiveNoCorrectionReportAndLogNothing()
    {
        QFETCH(QString, field);
        m_reader->texts[editorPid] = field;
        m_monitor->recordPaste(pasted, editor());
        // The field is read, yet nothing is reported or logged.
        QTRY_COMPARE(m_reader->requests.size(), 1);
        settle();
        QVERIFY(m_reports.isEmpty());
        QVERIFY(logLines().isEmpty());
    }

    void monitorGoneBeforeTheAnswer()
    {
        m_reader->texts[editorPid] = edited;
        m_monitor->recordPaste(pasted, editor());
        m_monitor->checkPendingSnapshot(QStringLiteral("next-dictation"));
        // The monitor is destroyed after the request has gone out. An answer that arrives later
        // reports nothing and logs nothing.
        m_monitor.reset();
        settle();
        QCOMPARE(m_reader->requests.size(), 1);
        QVERIFY(m_reports.isEmpty());
        QVERIFY(logLines().isEmpty());
    }
};

QTEST_GUILESS_MAIN(EditLearningMonitorTest)
#include "EditLearningMonitorTest.moc"
