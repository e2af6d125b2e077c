/*
 * Exercises InstantPipelineSession, which cuts fed PCM at pauses, uploads each segment through a
 * batch client built for that segment's prompt, gathers the texts in segment order, passes them
 * through a transform and cleans the joined text once when stopped. ScriptedUploads supplies the
 * clients: it numbers each transcribe call, and its script either answers at once or holds the
 * completion until the test calls release(). That lets a test fix both the timing and the order of
 * answers. Results are read from the prompts each upload got, the spans seen by the transform, the
 * RecordingCleaner's calls and log lines captured by a RecordingLogSink.
 */
#include "Instant/InstantPipelineSession.h"
#include "Instant/SegmentAssembler.h"
#include "Support/Log.h"
#include "testlib/InstantStop.h"
#include "testlib/PcmFixture.h"
#include "testlib/RecordingCleaner.h"
#include "testlib/RecordingLogSink.h"
#include "testlib/TempHome.h"

#include <QTest>

#include <atomic>
#include <future>
#include <thread>

using namespace murvane;
using namespace std::chrono_literals;

namespace {

using Outcome = Result<QString, TranscriptionError>;

// RMS level given to steadyPcm for speech; it shows up in the log as peakRMS=0.1000.
constexpr double voiced = 0.1;

// Passes why as both TranscriptionError arguments; the log at segment failure prints it after
// "FAILED:".
Outcome failed(const QString &why)
{
    return Failure{TranscriptionError(why, why)};
}

// Upload clients whose answers a test scripts: answered at once by the script, or held until the
// test releases them.
class ScriptedUploads final {
public:
    // Per call number (0, 1, …) and prompt: the answer, or nothing to hold the call.
    using Script = std::function<std::optional<Outcome>(int call, const std::optional<QString> &prompt)>;

    // With no script, every call is held until release().
    explicit ScriptedUploads(Script script = {}) : m_script(std::move(script)) {}

    InstantPipelineSession::BatchFactory factory()
    {
        // Each client keeps a raw pointer back to this object, so it must outlive every upload the
        // session starts.
        return [this](const std::optional<QString> &prompt) { return std::make_shared<Client>(this, prompt); };
    }

    int count() const
    {
        std::lock_guard lock(m_mutex);
        // Counts transcribe calls begun, whether answered or still held.
        return m_calls.size();
    }

    std::optional<QString> prompt(int call) const
    {
        std::lock_guard lock(m_mutex);
        return m_calls.at(call).prompt;
    }

    // The call number is the order in which transcribe ran, from 0.
    void release(int call, const Outcome &outcome)
    {
        BatchTranscribing::Completion completion;
        {
            std::lock_guard lock(m_mutex);
            // Clearing the stored completion means a second release of the same call fails the
            // check instead of completing twice.
            completion = std::exchange(m_calls[call].completion, nullptr);
        }
        QVERIFY2(completion, "call not held");
        // Called outside the lock: a completion can make the session start the next upload, whose
        // transcribe locks the same non-recursive mutex.
        completion(outcome);
    }

private:
    struct Call {
        std::optional<QString> prompt;
        // Empty when the script answered, or after release().
        BatchTranscribing::Completion completion; // while held
    };

    class Client final : public BatchTranscribing {
    public:
        Client(ScriptedUploads *owner, std::optional<QString> prompt) : m_owner(owner), m_prompt(std::move(prompt)) {}
        QString uploadTarget() const override { return QStringLiteral("scripted"); }
        // The call is numbered and recorded under the lock. The script is then asked outside it,
        // and the call is either answered on the caller's thread or parked for release().
        void transcribe(const QByteArray &, Completion completion) override
        {
            int call = 0;
            {
                std::lock_guard lock(m_owner->m_mutex);
                call = m_owner->m_calls.size();
                m_owner->m_calls.append(Call{m_prompt, {}});
            }
            std::optional<Outcome> answer = m_owner->m_script ? m_owner->m_script(call, m_prompt) : std::nullopt;
            if (answer) {
                completion(*answer);
                return;
            }
            std::lock_guard lock(m_owner->m_mutex);
            // Re-locks only to park the completion; the script ran unlocked.
            m_owner->m_calls[call].completion = std::move(completion);
        }

    private:
        ScriptedUploads *m_owner;
        std::optional<QString> m_prompt;
    };

    // Empty unless given; then every call is held.
    const Script m_script;
    mutable std::mutex m_mutex;
    QList<Call> m_calls;
};

// Speech, then the pause that cuts it: one segment of `seconds` + 0.7 s.
QByteArray spokenSegment(double seconds = 6.0)
{
    // The 0.7 s of silence is the pause that cuts. At 32000 bytes a second the default is 6.7 s,
    // or 214400 bytes, exactly 335 chunks of 640.
    return test::steadyPcm(seconds, voiced) + test::silentPcm(0.7);
}

// In 20 ms chunks, as the recorder delivers them.
void feed(InstantPipelineSession &session, const QByteArray &pcm)
{
    // 640 bytes is 20 ms at 32000 bytes a second, the rate that makes the 2.0 s tail log
    // bytes=64000. mid() leaves a shorter final chunk if the size is not a multiple.
    for (qsizetype at = 0; at < pcm.size(); at += 640)
        session.ingest(pcm.mid(at, 640));
}

} // namespace

class InstantPipelineSessionTest : public QObject {
    Q_OBJECT

    test::TempHome m_home;
    // One sink for the whole test case, installed once and cleared before each test.
    std::shared_ptr<test::RecordingLogSink> m_log = std::make_shared<test::RecordingLogSink>();
    std::shared_ptr<test::RecordingCleaner> m_cleaner;
    // Guards m_spans, which the session's transform appends to while the test thread reads them
    // through spans().
    std::mutex m_spanMutex;
    QStringList m_spans; // every text passed through the transform

    // The transform returns each text unchanged but records it. Ten seconds is long enough that
    // only stopTimesOut, which passes 100 ms, ever hits the deadline.
    std::shared_ptr<InstantPipelineSession> makeSession(ScriptedUploads &uploads,
                                                        std::chrono::milliseconds stopTimeout = 10s)
    {
        auto transform = [this](const QString &text) {
            std::lock_guard lock(m_spanMutex);
            m_spans.append(text);
            return text;
        };
        return InstantPipelineSession::create(uploads.factory(), m_cleaner, LanguageMode::en, transform,
                                              PauseSegmenter::Config{}, false, CleanerStyle::simple, stopTimeout);
    }

    QStringList spans()
    {
        std::lock_guard lock(m_spanMutex);
        return m_spans;
    }

    // Substring match, so a test can look for a prefix such as "segment 1 done" without the
    // length.
    bool logged(const QString &text) const
    {
        const auto entries = m_log->entries();
        return std::any_of(entries.begin(), entries.end(), [&](const auto &entry) { return entry.message.contains(text); });
    }

private slots:
    // QtTest runs this once before all tests; cleanupTestCase removes the sink at the end.
    void initTestCase() { Log::setSystemSink(m_log); }
    void cleanupTestCase() { Log::setSystemSink(nullptr); }

    // Runs before each test function and each data row, so calls(), spans and log entries only
    // hold the current test's.
    void init()
    {
        m_log->clear();
        m_cleaner = std::make_shared<test::RecordingCleaner>();
        m_spans.clear();
    }

    void assemblerJoinsLeadingTexts()
    {
        SegmentAssembler assembler;
        assembler.texts = {{0, QStringLiteral("one")}, {1, QString()}, {2, QStringLiteral("two")}, {3, QStringLiteral("three")},
                           {5, QStringLiteral("after a gap")}};
        // Index 4 is missing, so only 0 to 3 count as contiguous; 5 waits.
        QCOMPARE(assembler.contiguousCount(), 4);
        // Texts are joined from the given index to the end of the contiguous run, and the empty
        // text at 1 adds no extra space. From index 4 there is nothing.
        QCOMPARE(assembler.finalizedText(1), QStringLiteral("two three"));
        QCOMPARE(assembler.finalizedText(0), QStringLiteral("one two three"));
        QCOMPARE(assembler.finalizedText(4), QString());
    }

    // Each cut goes out while recording goes on, with the text so far as its prompt; the tail goes
    // out at stop; the joined text is cleaned once.
    void uploadsWhileRecording()
    {
        const QStringList texts{QStringLiteral("the first part of it"), QStringLiteral("then the second part"),
                                QStringLiteral("and the end")};
        ScriptedUploads uploads([&](int call, const std::optional<QString> &) { return Outcome(texts.at(call)); });
        const auto session = makeSession(uploads);

        feed(*session, spokenSegment());
        // The first cut is uploaded before any stop; it has no earlier text, so no prompt.
        QTRY_COMPARE(uploads.count(), 1);
        QCOMPARE(uploads.prompt(0), std::nullopt);
        // len=20 is the length of "the first part of it".
        QTRY_VERIFY(logged(QStringLiteral("[instant] segment 0 done len=20")));

        feed(*session, spokenSegment());
        QTRY_COMPARE(uploads.count(), 2);
        QCOMPARE(uploads.prompt(1), std::optional<QString>(texts[0]));
        QTRY_VERIFY(logged(QStringLiteral("[instant] segment 1 done")));

        // Two seconds of speech with no pause afterwards never cuts; it stays as the tail until
        // stop.
        feed(*session, test::steadyPcm(2.0, voiced));
        const std::optional<InstantPipelineSession::Output> output = test::stopAndWait(*session);
        QVERIFY(output);
        QCOMPARE(uploads.count(), 3);
        // The prompt is every earlier text joined with single spaces.
        QCOMPARE(uploads.prompt(2), std::optional<QString>(texts[0] + QLatin1Char(' ') + texts[1]));
        const QString raw = texts.join(QLatin1Char(' '));
        QCOMPARE(output->rawText, raw);
        QCOMPARE(output->finalText, QStringLiteral("[") + raw + QStringLiteral("]"));
        QCOMPARE(m_cleaner->calls(), QStringList{raw});
        // 2.0 s × 32000 bytes a second = 64000 bytes.
        QVERIFY(logged(QStringLiteral("[instant] tail bytes=64000 peakRMS=0.1000 → upload")));
    }

    // The prompt is the last 200 characters of the text so far, and none when that is a loop.
    void promptIsTheRecentText_data()
    {
        QTest::addColumn<QString>("text"); // of each of the first two segments
        QTest::addColumn<double>("seconds"); // of speech in each segment, so that no text is questioned
        QTest::addColumn<std::optional<QString>>("prompt");
        // Each text is 150 + 1 + 99 = 250 characters. Joined they make 501, and the last 200 are
        // 100 'a', a space and 99 'b'. Fifteen seconds of speech keeps 250 characters from looking
        // too long.
        const QString longText = QString(150, QLatin1Char('a')) + QLatin1Char(' ') + QString(99, QLatin1Char('b'));
        QTest::newRow("long") << longText << 15.0
                              << std::optional<QString>((longText + QLatin1Char(' ') + longText).right(200));
        // Neither text loops on its own; joined they do.
        QTest::newRow("loop") << QStringLiteral("going on going on") << 5.0 << std::optional<QString>();
    }

    void promptIsTheRecentText()
    {
        QFETCH(QString, text);
        QFETCH(double, seconds);
        QFETCH(std::optional<QString>, prompt);
        ScriptedUploads uploads([&](int call, const std::optional<QString> &) {
            // The third call is held so its prompt can be read while it is out; cancel() then ends
            // the session without waiting for it.
            return call < 2 ? std::optional<Outcome>(text) : std::nullopt;
        });
        const auto session = makeSession(uploads);
        feed(*session, spokenSegment(seconds));
        QTRY_VERIFY(logged(QStringLiteral("[instant] segment 0 done")));
        feed(*session, spokenSegment(seconds));
        QTRY_VERIFY(logged(QStringLiteral("[instant] segment 1 done")));
        feed(*session, spokenSegment());
        QTRY_COMPARE(uploads.count(), 3);
        QCOMPARE(uploads.prompt(2), prompt);
        session->cancel();
    }

    // Four uploads at most; the fifth cut waits for the first to finish. Texts reach the cleaner
    // in segment order.
    void fourUploadsAtOnce()
    {
        // No script: all uploads are held until released.
        ScriptedUploads uploads;
        const auto session = makeSession(uploads);
        for (int i = 0; i < 5; ++i)
            feed(*session, spokenSegment());
        QTRY_COMPARE(uploads.count(), 4);
        // Gives a fifth upload time to appear, so the count still being 4 means it was really held
        // back.
        QTest::qWait(50);
        QCOMPARE(uploads.count(), 4);

        // Long enough for their clips, so no text is questioned.
        const QStringList texts{QStringLiteral("words of segment zero"), QStringLiteral("words of segment one"),
                                QStringLiteral("words of segment two"), QStringLiteral("words of segment three"),
                                QStringLiteral("words of segment four")};
        // Freeing the first slot lets the fifth go out. Only segment 0 has text yet, so that text
        // alone is its prompt.
        uploads.release(0, texts[0]);
        QTRY_COMPARE(uploads.count(), 5);
        QCOMPARE(uploads.prompt(4), std::optional<QString>(texts[0]));

        // Answers arrive out of order, yet the raw text and the one cleaner call follow segment
        // order.
        for (int call : {2, 1, 4, 3})
            uploads.release(call, texts[call]);
        const auto output = test::stopAndWait(*session);
        QVERIFY(output);
        // Nothing was fed after the fifth cut, so stop adds no tail upload.
        QCOMPARE(uploads.count(), 5);
        QCOMPARE(output->rawText, texts.join(QLatin1Char(' ')));
        QCOMPARE(m_cleaner->calls(), QStringList{texts.join(QLatin1Char(' '))});
    }

    // A later segment's text waits for the earlier one, then both go over as one span.
    void textsHandedOverInOrder()
    {
        ScriptedUploads uploads;
        const auto session = makeSession(uploads);
        feed(*session, spokenSegment());
        feed(*session, spokenSegment());
        QTRY_COMPARE(uploads.count(), 2);

        // Segment 1 is done, but its text waits, so the transform has seen nothing.
        uploads.release(1, QStringLiteral("beta"));
        QTRY_VERIFY(logged(QStringLiteral("[instant] segment 1 done len=4")));
        QCOMPARE(spans(), QStringList{});
        uploads.release(0, QStringLiteral("alpha"));
        // Once segment 0 arrives, both texts reach the transform as a single span.
        QTRY_COMPARE(spans(), QStringList{QStringLiteral("alpha beta")});
        QCOMPARE(test::stopAndWait(*session)->finalText, QStringLiteral("[alpha beta]"));
    }

    // A quiet clip may carry 30 characters a second plus 15; more is invented and dropped.
    void quietClipAllowance_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("kept");
        // 30 × 5 + 15 = 165, the most a 5 s quiet clip may carry.
        QTest::newRow("165 characters for 5 s") << 165 << true;
        QTest::newRow("166 characters for 5 s") << 166 << false;
    }

    void quietClipAllowance()
    {
        QFETCH(int, length);
        QFETCH(bool, kept);
        const QString text(length, QLatin1Char('a'));
        ScriptedUploads uploads([&](int, const std::optional<QString> &) { return Outcome(text); });
        const auto session = makeSession(uploads);
        // With no pause this is the tail, uploaded at stop without a prompt.
        feed(*session, test::steadyPcm(5.0, 0.008)); // quiet, but not flat: the tail is uploaded
        const auto output = test::stopAndWait(*session);
        QVERIFY(output);
        QCOMPARE(uploads.count(), 1);
        // A dropped text leaves the raw text empty, and no cleaner call follows.
        QCOMPARE(output->rawText, kept ? text : QString());
        QCOMPARE(m_cleaner->calls().size(), kept ? 1 : 0);
        QCOMPARE(logged(QStringLiteral("[instant] segment 0 dropped fabricated continuation len=166 for 5.0s quiet clip "
                                       "peakRMS=0.0080")),
                 !kept);
    }

    // A voiced segment sent with a prompt whose text looks wrong is sent once more without it;
    // the better of the two texts stays.
    void promptlessRetry_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<std::optional<QString>>("retry"); // none: the retry fails
        QTest::addColumn<QString>("kept");
        QTest::addColumn<bool>("retried");
        // ten is 10 characters and twenty is 20; the rows show which of first and retry survives.
        const QString ten = QStringLiteral("just a bit");
        const QString twenty = QStringLiteral("the whole twenty chr");
        const QString loop = QStringLiteral("la la la la la la la la la la");
        QTest::newRow("too short, longer retry wins") << ten << std::optional<QString>(twenty) << twenty << true;
        QTest::newRow("too short, shorter retry loses") << ten << std::optional<QString>(QStringLiteral("only 8 c"))
                                                        << ten << true;
        QTest::newRow("too short, retry fails") << ten << std::optional<QString>() << ten << true;
        QTest::newRow("too short, retry loops") << ten << std::optional<QString>(loop) << ten << true;
        QTest::newRow("loop, retry wins") << loop << std::optional<QString>(QStringLiteral("the real words"))
                                          << QStringLiteral("the real words") << true;
        // With no retry text, the looping first answer is kept collapsed to "la".
        QTest::newRow("loop, retry fails: collapsed") << loop << std::optional<QString>() << QStringLiteral("la") << true;
        QTest::newRow("too long, retry wins") << QString(230, QLatin1Char('x'))
                                              << std::optional<QString>(QStringLiteral("a fair amount of words"))
                                              << QStringLiteral("a fair amount of words") << true;
        QTest::newRow("plausible: no retry") << QStringLiteral("a perfectly fine sentence") << std::optional<QString>()
                                             << QStringLiteral("a perfectly fine sentence") << false;
    }

    void promptlessRetry()
    {
        QFETCH(QString, first);
        QFETCH(std::optional<QString>, retry);
        QFETCH(QString, kept);
        QFETCH(bool, retried);
        // Segment 0 goes out without a prompt: its 2 characters for 6.7 s are never questioned.
        ScriptedUploads uploads([&](int call, const std::optional<QString> &) -> std::optional<Outcome> {
            if (call == 0)
                return Outcome(QStringLiteral("hi"));
            if (call == 1)
                return Outcome(first);
            // A missing retry text becomes a failed upload.
            return retry ? Outcome(*retry) : failed(QStringLiteral("retry failed"));
        });
        const auto session = makeSession(uploads);
        feed(*session, spokenSegment());
        QTRY_VERIFY(logged(QStringLiteral("[instant] segment 0 done len=2")));
        QCOMPARE(uploads.count(), 1);

        feed(*session, spokenSegment());
        const auto output = test::stopAndWait(*session);
        QVERIFY(output);
        QCOMPARE(uploads.prompt(1), std::optional<QString>(QStringLiteral("hi")));
        // The retry is a third upload, sent with no prompt.
        QCOMPARE(uploads.count(), retried ? 3 : 2);
        if (retried)
            QCOMPARE(uploads.prompt(2), std::nullopt);
        QCOMPARE(output->rawText, QStringLiteral("hi ") + kept);
    }

    // A stock phrase from a quiet clip is silence; from a voiced clip it is speech.
    void silenceHallucination_data()
    {
        QTest::addColumn<double>("level");
        QTest::addColumn<QString>("raw");
        // 0.008 is above the level at which a tail is uploaded (see shortTake), so the stock
        // phrase comes back and is then discarded.
        QTest::newRow("quiet") << 0.008 << QString();
        QTest::newRow("voiced") << voiced << QStringLiteral("Thank you.");
    }

    void silenceHallucination()
    {
        QFETCH(double, level);
        QFETCH(QString, raw);
        // The leading space is gone from the voiced result, so returned text is trimmed.
        ScriptedUploads uploads([](int, const std::optional<QString> &) { return Outcome(QStringLiteral(" Thank you.")); });
        const auto session = makeSession(uploads);
        feed(*session, test::steadyPcm(2.0, level));
        const auto output = test::stopAndWait(*session);
        QVERIFY(output);
        QCOMPARE(output->rawText, raw);
        QCOMPARE(output->finalText, raw.isEmpty() ? QString() : QStringLiteral("[") + raw + QStringLiteral("]"));
        QCOMPARE(m_cleaner->calls().size(), raw.isEmpty() ? 0 : 1);
    }

    // One failed segment sends the whole take to the fallback, however well the rest went.
    void failedSegmentGivesUp()
    {
        // Only call 0 fails; the second cut and the tail succeed.
        ScriptedUploads uploads([](int call, const std::optional<QString> &) {
            return call == 0 ? failed(QStringLiteral("boom")) : Outcome(QStringLiteral("later words"));
        });
        const auto session = makeSession(uploads);
        feed(*session, spokenSegment());
        feed(*session, spokenSegment());
        feed(*session, test::steadyPcm(1.0, voiced));
        // All three uploads still run, but stop yields nothing, and neither the transform nor the
        // cleaner is reached.
        QCOMPARE(test::stopAndWait(*session), std::nullopt);
        QCOMPARE(uploads.count(), 3);
        QVERIFY(logged(QStringLiteral("[instant] segment 0 FAILED: boom")));
        QVERIFY(logged(QStringLiteral("[instant] stop: segment failure/gap → fallback")));
        QVERIFY(m_cleaner->calls().isEmpty());
        QVERIFY(spans().isEmpty());
    }

    // A take shorter than the first cut is all tail: flat silence is not uploaded at all.
    void shortTake_data()
    {
        QTest::addColumn<double>("level");
        QTest::addColumn<bool>("uploaded");
        // Three seconds with no pause never cuts, so the whole take is the tail.
        QTest::newRow("flat silence") << 0.0 << false;
        QTest::newRow("just under the tail level") << 0.0055 << false;
        QTest::newRow("at the tail level") << 0.0062 << true;
        QTest::newRow("speech") << voiced << true;
    }

    void shortTake()
    {
        QFETCH(double, level);
        QFETCH(bool, uploaded);
        ScriptedUploads uploads([](int, const std::optional<QString> &) { return Outcome(QStringLiteral("short one")); });
        const auto session = makeSession(uploads);
        feed(*session, test::steadyPcm(3.0, level));
        const auto output = test::stopAndWait(*session);
        QVERIFY(output);
        // Levels 0.0055 and 0.0062 bracket the threshold for uploading a tail.
        QCOMPARE(uploads.count(), uploaded ? 1 : 0);
        QCOMPARE(output->rawText, uploaded ? QStringLiteral("short one") : QString());
        QCOMPARE(logged(QStringLiteral("→ skip (flat silence)")), !uploaded);
    }

    // Uploads still running at the deadline: give up, and let them finish into nothing.
    void stopTimesOut()
    {
        ScriptedUploads uploads;
        // A 100 ms deadline while the only upload stays held.
        const auto session = makeSession(uploads, 100ms);
        feed(*session, spokenSegment());
        QCOMPARE(test::stopAndWait(*session), std::nullopt);
        QVERIFY(logged(QStringLiteral("[instant] stop: timeout → fallback")));
        // The late answer is still logged as done but goes no further.
        uploads.release(0, QStringLiteral("too late"));
        QTRY_VERIFY(logged(QStringLiteral("[instant] segment 0 done")));
        QVERIFY(m_cleaner->calls().isEmpty());
    }

    // cancel() wakes a waiting stop(), which gives nothing; late results reach no cleaner.
    void cancelWakesStop()
    {
        ScriptedUploads uploads;
        const auto session = makeSession(uploads);
        feed(*session, spokenSegment());
        feed(*session, test::steadyPcm(1.0, voiced));
        // stop() waits on its own thread so the test can cancel it.
        auto stopped = std::async(std::launch::async, [session] { return test::stopAndWait(*session); });
        // Two calls means the tail has gone out too, so stop() is now waiting.
        QTRY_COMPARE(uploads.count(), 2); // the tail is out: stop() is waiting
        session->cancel();
        // cancel() must wake the waiting stop well within 5 s.
        QCOMPARE(stopped.wait_for(5s), std::future_status::ready);
        QCOMPARE(stopped.get(), std::nullopt);
        QVERIFY(logged(QStringLiteral("[instant] stop: cancelled → fallback")));

        uploads.release(0, QStringLiteral("zero"));
        uploads.release(1, QStringLiteral("one"));
        QTRY_VERIFY(logged(QStringLiteral("[instant] segment 1 done")));
        QVERIFY(spans().isEmpty());
        QVERIFY(m_cleaner->calls().isEmpty());
    }

    // stop() returns at once; what it hands over comes once the uploads are in.
    void stopReturnsAtOnce()
    {
        ScriptedUploads uploads;
        const auto session = makeSession(uploads);
        feed(*session, spokenSegment());
        feed(*session, test::steadyPcm(1.0, voiced));
        std::promise<std::optional<InstantPipelineSession::Output>> handed;
        auto output = handed.get_future();
        // The callback captures handed by reference; the test waits for it below, so the promise
        // outlives the call.
        session->stop([&handed](std::optional<InstantPipelineSession::Output> value) { handed.set_value(std::move(value)); });
        QTRY_COMPARE(uploads.count(), 2);
        // With both uploads held, nothing is handed over yet, though stop() itself has returned.
        QCOMPARE(output.wait_for(100ms), std::future_status::timeout);

        uploads.release(0, QStringLiteral("zero"));
        uploads.release(1, QStringLiteral("one"));
        QCOMPARE(output.wait_for(5s), std::future_status::ready);
        const auto value = output.get();
        QVERIFY(value);
        QCOMPARE(value->rawText, QStringLiteral("zero one"));
    }

    // The chunk that cuts the last segment, racing stop(): the segment is uploaded and waited for
    // whichever comes first, never dropped.
    void stopRacingTheLastCut()
    {
        // 214400 bytes, so the final 640-byte chunk is exactly the one that completes the pause.
        const QByteArray take = spokenSegment(); // its last chunk completes the pause and cuts
        for (int round = 0; round < 40; ++round) {
            ScriptedUploads uploads([](int, const std::optional<QString> &) { return Outcome(QStringLiteral("words")); });
            const auto session = makeSession(uploads);
            // All but the last chunk: the pause is one chunk short of cutting.
            feed(*session, take.first(take.size() - 640));
            std::atomic<bool> go = false;
            // The busy-wait on go starts the final chunk as close as possible to stop(), varying
            // the winner over the 40 rounds.
            std::thread last([&session, &take, &go] {
                while (!go) {}
                session->ingest(take.last(640));
            });
            go = true;
            const auto output = test::stopAndWait(*session);
            last.join();
            QVERIFY(output);
            QCOMPARE(output->rawText, QStringLiteral("words"));
            // One upload either way: the segment is sent as a cut or as the tail, never both and
            // never lost.
            QCOMPARE(uploads.count(), 1);
        }
    }

    // Once stopped or cancelled, a session takes no more audio.
    void ignoresChunksAfterTheEnd()
    {
        ScriptedUploads uploads([](int, const std::optional<QString> &) { return Outcome(QStringLiteral("words")); });
        // Both sessions share one ScriptedUploads, so the count covers them together; only this
        // session's 1 s tail is uploaded.
        const auto stopped = makeSession(uploads);
        feed(*stopped, test::steadyPcm(1.0, voiced));
        QVERIFY(test::stopAndWait(*stopped));
        feed(*stopped, spokenSegment());
        const auto cancelled = makeSession(uploads);
        cancelled->cancel();
        feed(*cancelled, spokenSegment());
        QTest::qWait(50);
        QCOMPARE(uploads.count(), 1);
        // A session cancelled before stop still yields nothing from stop.
        QCOMPARE(test::stopAndWait(*cancelled), std::nullopt);
        cancelled->cancel(); // again, after stop: harmless
    }
};

// QTEST_GUILESS_MAIN builds a QCoreApplication; the moc include is needed because the Q_OBJECT
// class lives in this .cpp.
QTEST_GUILESS_MAIN(InstantPipelineSessionTest)
#include "InstantPipelineSessionTest.moc"
