/*
 * Tests the logging layer: each category logger writes a time-stamped "[category] text" line to a
 * shared, user-only log file and forwards the same text to a pluggable system-log sink. Standalone
 * file writers, Qt message capture and float formatting are also checked on their own. A recording
 * sink replaces the system log for the whole run and is cleared before each test. Each test that
 * reads the shared file first notes its size, waits for pending writes, and then reads only the
 * bytes appended after that point.
 */
#include "Support/Log.h"
#include "Support/LogFile.h"
#include "Support/LogMessage.h"
#include "Support/SystemLog.h"
#include "testlib/RecordingLogSink.h"
#include "testlib/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <clocale>
#include <ctime>
#include <sys/stat.h>
#include <thread>

using namespace murvane;
using Entry = test::RecordingLogSink::Entry;

namespace {

// The stamp is 10 date characters, a space and 12 time characters; every line's text starts right
// after it, so tests compare line.mid(stampLength).
constexpr int stampLength = 23; // "yyyy-MM-dd HH:mm:ss.zzz"
const QRegularExpression stampPattern(QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}$)"));
// The tests run in a zone of UTC+05:30, so a UTC or wrongly shifted time stamp stands out.
constexpr qint64 zoneOffsetSeconds = 5 * 3600 + 30 * 60;

// Builds the expected local stamp by shifting UTC by the fixed zone offset. Fixed-width,
// zero-padded stamps sort as strings in time order, so a plain string compare can bracket a
// written stamp.
QString localStampNow()
{
    return QDateTime::currentDateTimeUtc().addSecs(zoneOffsetSeconds).toString(
        QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

// Returns an empty array if the file cannot be opened. The offset skips what was already in the
// file, so a test sees only its own lines.
QByteArray readFrom(const QString &path, qint64 offset = 0)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    file.seek(offset);
    return file.readAll();
}

qint64 sizeOf(const QString &path)
{
    return QFileInfo(path).size();
}

// Returns only the permission bits, including setuid, setgid and sticky, so 0600 compares
// directly; 0 means stat failed.
unsigned modeOf(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

// The file's lines without their trailing line feeds; a stray partial line fails the caller.
QList<QByteArray> linesOf(const QByteArray &text)
{
    // A file ending in a line feed splits into a trailing empty element, which is dropped. For
    // example, "a\nb\n" gives {"a","b"}, and empty text gives an empty list.
    QList<QByteArray> lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

class LogTest : public QObject {
    Q_OBJECT

    // One home for the whole run: the shared log file's path is fixed at its first use.
    test::TempHome m_home;
    // Installed as the system sink for the whole run; the tests read back the entries it records.
    std::shared_ptr<test::RecordingLogSink> m_sink = std::make_shared<test::RecordingLogSink>();

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // POSIX TZ signs are inverted, so "IST-05:30" means UTC+05:30. tzset makes the C library
        // reread TZ before any stamp is formatted.
        qputenv("TZ", "IST-05:30");
        ::tzset();
        Log::setSystemSink(m_sink);
    }

    // Each test starts with an empty sink, so its comparisons see only its own entries.
    void init() { m_sink->clear(); }

    // Detaches the recording sink so logging after the tests has nowhere to forward to.
    void cleanupTestCase() { Log::setSystemSink(nullptr); }

    void sharedFileLine_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QByteArray>("expectedTail");
        QTest::newRow("plain") << QStringLiteral("snapshot mic=granted ax=denied input=granted")
                               << QByteArray(" [perms] snapshot mic=granted ax=denied input=granted\n");
        // The raw line feed is written as is, so this one message spans two lines of the file.
        QTest::newRow("line feeds are not escaped")
            << QStringLiteral("first\nsecond") << QByteArray(" [perms] first\nsecond\n");
        // Each character must reach the file as its UTF-8 bytes, including one outside the basic
        // plane that Qt stores as a surrogate pair.
        QTest::newRow("UTF-8") << QStringLiteral("caf\u00e9 \u2014 \u2192 \U0001F600")
                               << QByteArray(" [perms] caf\xc3\xa9 \xe2\x80\x94 \xe2\x86\x92 \xf0\x9f\x98\x80\n");
    }

    void sharedFileLine()
    {
        QFETCH(QString, message);
        QFETCH(QByteArray, expectedTail);
        const QString path = LogFile::path();
        QCOMPARE(path, m_home.stateHome() + QStringLiteral("/Murvane/Murvane.log"));

        // The offset is taken before logging, so only this row's line is read back.
        const qint64 offset = sizeOf(path);
        // Stamps taken just before and after the call bracket the written stamp, which must be
        // local time at the moment of the call.
        const QString before = localStampNow();
        Log::perms().notice(message);
        const QString after = localStampNow();
        // Writes are asynchronous, so the file is read only after pending writes finish.
        LogFile::shared().waitForWrites();

        const QByteArray written = readFrom(path, offset);
        QCOMPARE(written.mid(stampLength), expectedTail);
        const QString stamp = QString::fromLatin1(written.left(stampLength));
        QVERIFY2(stampPattern.match(stamp).hasMatch(), qPrintable(stamp));
        QVERIFY2(before <= stamp && stamp <= after, qPrintable(before + " / " + stamp + " / " + after));
        // The shared file must be readable and writable by its owner only.
        QCOMPARE(modeOf(path), 0600u);
    }

    void newFileAndFolderAreUserOnly()
    {
        QTemporaryDir dir;
        const QString folder = dir.path() + QStringLiteral("/state/Murvane");
        const QString path = folder + QStringLiteral("/Murvane.log");
        {
            // The writer makes no folder and no file until its first line is appended.
            LogFileWriter writer(path);
            QVERIFY(!QFileInfo::exists(folder)); // nothing happens before the first line
            writer.append(QStringLiteral("audio"), QStringLiteral("first line"));
            // The block ends the writer before the modes and contents are checked.
            writer.waitForWrites();
        }
        // The missing folder chain is created with owner-only access, 0700, and the file with
        // 0600.
        QCOMPARE(modeOf(folder), 0700u);
        QCOMPARE(modeOf(path), 0600u);
        const QList<QByteArray> lines = linesOf(readFrom(path));
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines[0].mid(stampLength), QByteArray(" [audio] first line"));
    }

    void writersAppendWithoutOverwriting()
    {
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/Murvane.log");
        {
            // Two writers on one file at once (as two processes would be): each line lands at
            // the end, never over the other writer's lines.
            LogFileWriter first(path);
            LogFileWriter second(path);
            first.append(QStringLiteral("stt"), QStringLiteral("one"));
            first.waitForWrites();
            second.append(QStringLiteral("stt"), QStringLiteral("two"));
            second.waitForWrites();
            // "three" is not waited for here; it is still expected in the file, so ending the
            // writer at the block's close must finish its pending line.
            first.append(QStringLiteral("stt"), QStringLiteral("three"));
        }
        // A writer made later on the same path appends after all earlier lines instead of
        // truncating them.
        LogFileWriter nextRun(path);
        nextRun.append(QStringLiteral("stt"), QStringLiteral("four"));
        nextRun.waitForWrites();

        QList<QByteArray> tails;
        for (const QByteArray &line : linesOf(readFrom(path)))
            tails.append(line.mid(stampLength));
        // Stamps are stripped so the order of the four lines can be compared exactly.
        QCOMPARE(tails, (QList<QByteArray>{" [stt] one", " [stt] two", " [stt] three", " [stt] four"}));
    }

    void concurrentLinesStayWhole()
    {
        constexpr int linesPerThread = 300;
        // Long padded lines make any interleaving of two writes break the line pattern below.
        const QString padding(2000, QLatin1Char('x'));
        const QString path = LogFile::path();
        const qint64 offset = sizeOf(path);

        // Each of the two threads logs 300 numbered lines through the same shared category logger.
        auto logMany = [&](int thread) {
            for (int i = 0; i < linesPerThread; ++i)
                Log::audio().notice(QStringLiteral("thread %1 line %2 ").arg(thread).arg(i) + padding);
        };
        std::thread a(logMany, 0);
        std::thread b(logMany, 1);
        a.join();
        b.join();
        LogFile::shared().waitForWrites();

        // A whole line is the stamp, the category, one thread's number and index, and exactly 2000
        // padding characters; a torn or merged line fails to match.
        const QRegularExpression linePattern(
            QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[audio\] thread (\d) line (\d+) x{2000}$)"));
        // Holds the index expected next from each thread, so lines from one thread must appear in
        // the order that thread wrote them.
        int next[2] = {0, 0};
        for (const QByteArray &line : linesOf(readFrom(path, offset))) {
            const auto match = linePattern.match(QString::fromUtf8(line));
            QVERIFY2(match.hasMatch(), line.left(80).constData());
            const int thread = match.captured(1).toInt();
            QCOMPARE(match.captured(2).toInt(), next[thread]); // each thread's lines in its order
            ++next[thread];
        }
        // Each thread's count must reach 300, so no line was lost.
        QCOMPARE(next[0], linesPerThread);
        QCOMPARE(next[1], linesPerThread);
    }

    void existingFileKeepsItsMode()
    {
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/Murvane.log");
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("earlier run\n");
            // Sets the pre-existing file to 0640, which differs from the 0600 a new file would
            // get.
            QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
        }
        LogFileWriter writer(path);
        writer.append(QStringLiteral("perms"), QStringLiteral("next run"));
        writer.waitForWrites();

        // An existing file's mode is left alone, and its earlier content is kept with the new line
        // appended after it.
        QCOMPARE(modeOf(path), 0640u);
        const QList<QByteArray> lines = linesOf(readFrom(path));
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0], QByteArray("earlier run"));
        QCOMPARE(lines[1].mid(stampLength), QByteArray(" [perms] next run"));
    }

    void invalidUnicodeLineIsDropped()
    {
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/Murvane.log");
        LogFileWriter writer(path);
        // A lone high surrogate cannot be encoded as valid UTF-8, so the whole line is dropped
        // rather than written damaged.
        writer.append(QStringLiteral("stt"), QStringLiteral("lone surrogate ") + QChar(0xd800));
        // The following line must still be written, so one bad line does not stop the writer.
        writer.append(QStringLiteral("stt"), QStringLiteral("next line"));
        writer.waitForWrites();

        const QList<QByteArray> lines = linesOf(readFrom(path));
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines[0].mid(stampLength), QByteArray(" [stt] next line"));
    }

    void unopenableFileTurnsLoggingOff()
    {
        QTemporaryDir dir;
        const QString blocker = dir.path() + QStringLiteral("/state");
        {
            // A regular file named like the wanted folder makes creating the folder, and then
            // opening the log, fail.
            QFile file(blocker); // a file where the folder should be
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const QString path = blocker + QStringLiteral("/Murvane.log");
        LogFileWriter writer(path);
        writer.append(QStringLiteral("paste"), QStringLiteral("dropped"));
        writer.waitForWrites();

        // Once the open has failed, file logging stays off even if the path becomes usable.
        QVERIFY(QFile::remove(blocker));
        QVERIFY(QDir().mkdir(blocker));
        writer.append(QStringLiteral("paste"), QStringLiteral("also dropped"));
        writer.waitForWrites();
        // The path is now creatable, yet nothing was written, so the writer did not try to open it
        // again.
        QVERIFY(!QFileInfo::exists(path));
    }

    void everyLoggerReachesSinkAndFile()
    {
        // Each entry pairs a category logger's accessor with the category name it must report and
        // write in brackets.
        const std::pair<const CategoryLog &(*)(), QString> loggers[] = {
            {&Log::hotkey, QStringLiteral("hotkey")},   {&Log::audio, QStringLiteral("audio")},
            {&Log::stt, QStringLiteral("stt")},         {&Log::cleaner, QStringLiteral("cleaner")},
            {&Log::paste, QStringLiteral("paste")},     {&Log::coordinator, QStringLiteral("coordinator")},
            {&Log::perms, QStringLiteral("perms")},     {&Log::glow, QStringLiteral("glow")},
            {&Log::qt, QStringLiteral("qt")},
        };
        // The subsystem expected on every entry that a category logger sends to the sink.
        const QString subsystem = QStringLiteral("com.orlwen.Murvane");
        const QString path = LogFile::path();
        for (const auto &[logger, category] : loggers) {
            // Cleared on each pass, so each pass compares only its own two sink entries.
            m_sink->clear();
            const qint64 offset = sizeOf(path);
            const QString text = QStringLiteral("same text for ") + category;
            QCOMPARE(logger().category(), category);
            QCOMPARE(&logger(), &logger()); // one shared logger per category
            logger().notice(text);
            logger().error(text);
            LogFile::shared().waitForWrites();

            // The sink keeps the level, with notice and error, while the file shows only the
            // category and the text.
            QCOMPARE(m_sink->entries(), (QList<Entry>{{subsystem, category, SystemLogLevel::notice, text},
                                                      {subsystem, category, SystemLogLevel::error, text}}));
            // The level does not show in the file: both lines read the same after the time stamp.
            const QList<QByteArray> lines = linesOf(readFrom(path, offset));
            QCOMPARE(lines.size(), 2);
            const QByteArray expected = " [" + category.toUtf8() + "] " + text.toUtf8();
            QCOMPARE(lines[0].mid(stampLength), expected);
            QCOMPARE(lines[1].mid(stampLength), expected);
        }
    }

    void systemLogStaysOutOfFile()
    {
        const QString path = LogFile::path();
        const qint64 offset = sizeOf(path);
        // A standalone system log with its own subsystem and category; its messages go only to the
        // sink.
        const SystemLog recorder(QStringLiteral("Trellisan"), QStringLiteral("AudioRecorder"));
        recorder.notice(QStringLiteral("recorder notice"));
        recorder.error(QStringLiteral("recorder error"));
        QCOMPARE(m_sink->entries(),
                 (QList<Entry>{{"Trellisan", "AudioRecorder", SystemLogLevel::notice, "recorder notice"},
                               {"Trellisan", "AudioRecorder", SystemLogLevel::error, "recorder error"}}));

        // Without a sink, nothing reaches a system log, yet the file still gets every line.
        Log::setSystemSink(nullptr);
        recorder.notice(QStringLiteral("recorder unseen"));
        Log::glow().notice(QStringLiteral("file only"));
        // The recording sink is restored before any check, so a failed check does not leave the
        // run without it.
        Log::setSystemSink(m_sink);
        LogFile::shared().waitForWrites();

        // Still 2: the notice sent while no sink was set was not recorded anywhere.
        QCOMPARE(m_sink->entries().size(), 2);
        const QList<QByteArray> lines = linesOf(readFrom(path, offset));
        // Only the category logger's line is in the file; neither the recorder's notice nor its
        // error was written there.
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines[0].mid(stampLength), QByteArray(" [glow] file only"));
    }

    // What the user said stays in the private file; the journal gets a placeholder in its place.
    void privatePartReachesTheFileOnly()
    {
        const QString path = LogFile::path();
        const qint64 offset = sizeOf(path);
        // The message is built as prefix, private part and suffix; only the file receives the
        // private part itself.
        Log::coordinator().error(
            LogLine::withPrivate(QStringLiteral("final text len=12 preview=\""), QStringLiteral("meet at noon"),
                                 QStringLiteral("\"")));
        LogFile::shared().waitForWrites();
        // The sink gets the same prefix and suffix with "<private>" put in place of the private
        // part.
        QCOMPARE(m_sink->entries(), (QList<Entry>{{Log::subsystem(), "coordinator", SystemLogLevel::error,
                                                   "final text len=12 preview=\"<private>\""}}));
        const QList<QByteArray> lines = linesOf(readFrom(path, offset));
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines[0].mid(stampLength), QByteArray(" [coordinator] final text len=12 preview=\"meet at noon\""));
    }

    void qtMessagesReachTheLog_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("qtCategory");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<SystemLogLevel>("level");
        QTest::addColumn<QString>("logged");
        // Qt warnings and criticals map to the error level and debug and info to notice. Each line
        // shows the category as a "category: " prefix unless the category is "default".
        QTest::newRow("qWarning") << int(QtWarningMsg) << QByteArray("default") << QByteArray("plain warning")
                                  << SystemLogLevel::error << QStringLiteral("plain warning");
        QTest::newRow("QML warning") << int(QtWarningMsg) << QByteArray("qml")
                                     << QByteArray("Main.qml:12: ReferenceError: missing is not defined")
                                     << SystemLogLevel::error
                                     << QStringLiteral("qml: Main.qml:12: ReferenceError: missing is not defined");
        QTest::newRow("console.log") << int(QtDebugMsg) << QByteArray("js") << QByteArray("hello from QML")
                                     << SystemLogLevel::notice << QStringLiteral("js: hello from QML");
        QTest::newRow("qInfo") << int(QtInfoMsg) << QByteArray("default") << QByteArray("some info")
                               << SystemLogLevel::notice << QStringLiteral("some info");
        QTest::newRow("qCritical") << int(QtCriticalMsg) << QByteArray("qt.network.ssl")
                                   << QByteArray("critical trouble") << SystemLogLevel::error
                                   << QStringLiteral("qt.network.ssl: critical trouble");
    }

    void qtMessagesReachTheLog()
    {
        QFETCH(int, type);
        QFETCH(QByteArray, qtCategory);
        QFETCH(QByteArray, text);
        QFETCH(SystemLogLevel, level);
        QFETCH(QString, logged);
        Log::installQtMessageHandler();
        // Installing twice must not make the handler call itself, which would log each message
        // twice or loop.
        Log::installQtMessageHandler(); // a second call must not chain the handler to itself
        const QString path = LogFile::path();
        const qint64 offset = sizeOf(path);

        // The handler before ours (Qt Test's here) still gets every message.
        QTest::ignoreMessage(QtMsgType(type), text.constData());
        // A logger with no file, line or function, and the row's category, so only the category
        // and text reach the handler.
        const QMessageLogger logger(nullptr, 0, nullptr, qtCategory.constData());
        switch (QtMsgType(type)) {
        case QtDebugMsg: logger.debug("%s", text.constData()); break;
        case QtInfoMsg: logger.info("%s", text.constData()); break;
        case QtWarningMsg: logger.warning("%s", text.constData()); break;
        default: logger.critical("%s", text.constData()); break;
        }
        LogFile::shared().waitForWrites();

        // Exactly one sink entry, under the qt category, with the level and prefixed text from the
        // row.
        QCOMPARE(m_sink->entries(), (QList<Entry>{{Log::subsystem(), QStringLiteral("qt"), level, logged}}));
        const QList<QByteArray> lines = linesOf(readFrom(path, offset));
        QCOMPARE(lines.size(), 1);
        // The file line matches the sink entry's text under the "[qt]" category.
        QCOMPARE(lines[0].mid(stampLength), " [qt] " + logged.toUtf8());
    }

    void qtMessageFromInsideTheLogIsNotLoggedAgain()
    {
        // A sink that warns on every write: that warning must not come back into the log.
        class WarningSink final : public SystemLogSink {
        public:
            // Records each category it is asked to write, then raises a Qt warning from inside the
            // log's own path.
            void write(const QString &, const QString &category, SystemLogLevel, const QString &) override
            {
                categories.append(category);
                qWarning("sink trouble");
            }
            QStringList categories;
        };
        Log::installQtMessageHandler();
        const auto sink = std::make_shared<WarningSink>();
        Log::setSystemSink(sink);
        QTest::ignoreMessage(QtWarningMsg, "sink trouble");
        // Sink write for "perms"; the warning it raises is not fed back into the log.
        Log::perms().notice(QStringLiteral("one line"));
        // Qt itself sends a message raised inside a handler straight to stderr.
        QTest::ignoreMessage(QtWarningMsg, "outer warning");
        // Logged as a "qt" entry; the sink's warning raised while writing that entry is not logged
        // again.
        qWarning("outer warning");
        Log::setSystemSink(m_sink);

        // Exactly two writes reached the sink, so neither "sink trouble" warning became a log
        // entry of its own.
        QCOMPARE(sink->categories, (QStringList{QStringLiteral("perms"), QStringLiteral("qt")}));
    }

    void floatFormat_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("expected");
        QTest::newRow("whole number, one decimal") << 3.0 << 1 << "3.0";
        QTest::newRow("half, two decimals") << 0.5 << 2 << "0.50";
        QTest::newRow("four decimals") << 1.23456 << 4 << "1.2346";
        // 2.96 rounded to one decimal carries into the units, giving "3.0", not "2.10".
        QTest::newRow("rounds up into the units") << 2.96 << 1 << "3.0";
        // 0.125 is exact in binary, so rounding to two decimals meets a true tie and rounds to the
        // even digit, giving "0.12".
        QTest::newRow("exact tie rounds to even, as printf") << 0.125 << 2 << "0.12";
        // -0.04 rounds to zero at one decimal but keeps its minus sign, giving "-0.0".
        QTest::newRow("small negative keeps its sign") << -0.04 << 1 << "-0.0";
        // No thousands separators appear, so 1234567.891 gives "1234567.89".
        QTest::newRow("no digit grouping") << 1234567.891 << 2 << "1234567.89";
    }

    void floatFormat()
    {
        QFETCH(double, value);
        QFETCH(int, decimals);
        QFETCH(QString, expected);
        QCOMPARE(LogMessage::format(value, decimals), expected);
    }

    void floatFormatStyles()
    {
        // The named styles give the same text as the plain count of decimals: one, two and four.
        QCOMPARE(LogMessage::format(3.0, LogMessage::FloatFormat::oneDecimal), QStringLiteral("3.0"));
        QCOMPARE(LogMessage::format(0.5, LogMessage::FloatFormat::twoDecimals), QStringLiteral("0.50"));
        QCOMPARE(LogMessage::format(0.5, LogMessage::FloatFormat::fourDecimals), QStringLiteral("0.5000"));
    }

    void floatFormatIgnoresNumericLocale()
    {
        // A German locale built into a private folder: the machine need not have one installed.
        QTemporaryDir locales;
        QVERIFY(locales.isValid());
        QProcess localedef;
        localedef.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Builds a locale whose decimal point is a comma into a private folder; a 60-second limit
        // bounds the run.
        localedef.start(QStringLiteral("localedef"),
                        {"-i", "de_DE", "-f", "UTF-8", locales.filePath(QStringLiteral("de_DE.UTF-8"))});
        QVERIFY2(localedef.waitForFinished(60000), "localedef (libc-bin) did not run");
        QVERIFY2(QFileInfo(locales.filePath(QStringLiteral("de_DE.UTF-8/LC_NUMERIC"))).isFile(), "localedef made no locale");
        const QByteArray previousLocPath = qgetenv("LOCPATH");
        // LOCPATH makes the C library look up locales in the private folder first.
        qputenv("LOCPATH", QFile::encodeName(locales.path()));
        // The current setting is copied, since the string setlocale returns can be overwritten by
        // its next call.
        const QByteArray previous = std::setlocale(LC_NUMERIC, nullptr);
        const bool switched = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
        // Confirms the switch really took effect and uses a comma, so a pass below means
        // something.
        const bool usesComma = switched && std::localeconv()->decimal_point == QByteArrayLiteral(",");
        // Formatted while the comma locale is active, to show that the formatter does not follow
        // it.
        const QString formatted = LogMessage::format(2.5, 1);
        // The locale and LOCPATH are restored before any check, since a failed QVERIFY returns at
        // once and would otherwise leave the process in the comma locale.
        std::setlocale(LC_NUMERIC, previous.constData());
        if (previousLocPath.isNull())
            qunsetenv("LOCPATH");
        else
            qputenv("LOCPATH", previousLocPath);
        QVERIFY(usesComma);
        QCOMPARE(formatted, QStringLiteral("2.5"));
    }
};

// Runs the tests with a non-GUI application object.
QTEST_GUILESS_MAIN(LogTest)
#include "LogTest.moc"
