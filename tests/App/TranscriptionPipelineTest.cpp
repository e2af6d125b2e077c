/*
 * Checks TranscriptionPipeline::deliver, which takes the final text, the raw text and a callable
 * asking whether the take was cancelled. It collapses repetition loops, skips cancelled and blank
 * takes, adds a leading blank after the previous paste through PasteContinuity, pastes through a
 * recording paster and reports each delivered text to a history callback. Each test gets a fresh
 * paster, continuity and history, with log lines caught by a recording sink. The last test checks
 * that the logs carry only a length and a private preview, never the full text.
 */
#include "App/TranscriptionPipeline.h"
#include "Injection/PasteContinuity.h"
#include "Support/Log.h"
#include "Support/LogMessage.h"
#include "testlib/RecordingLogSink.h"
#include "testlib/RecordingTextPaster.h"
#include "testlib/TempHome.h"

#include <QTest>

using namespace murvane;

namespace {

// One call to the history callback: the delivered text, and the raw text only when it differs.
struct HistoryCall {
    QString text;
    std::optional<QString> rawText;
    bool operator==(const HistoryCall &) const = default;
};

} // namespace

// Lets both types serve as data columns in QTest.
Q_DECLARE_METATYPE(PipelineResult::Kind)
Q_DECLARE_METATYPE(murvane::PasteOutcome)

class TranscriptionPipelineTest : public QObject {
    Q_OBJECT

    test::TempHome m_home;
    std::shared_ptr<test::RecordingLogSink> m_log = std::make_shared<test::RecordingLogSink>();
    std::shared_ptr<test::RecordingTextPaster> m_paster;
    std::shared_ptr<PasteContinuity> m_continuity;
    QList<HistoryCall> m_history;

    // Without spacing the pipeline gets no continuity, so no leading blank is ever added.
    TranscriptionPipeline makePipeline(bool withSpacing = true)
    {
        return TranscriptionPipeline(m_paster, withSpacing ? m_continuity : nullptr,
                                     [this](const QString &text, const std::optional<QString> &raw) {
                                         m_history.append({text, raw});
                                     });
    }

    // Messages of one log category, in the order they were logged.
    QStringList messages(const QString &category) const
    {
        QStringList lines;
        for (const auto &entry : m_log->entriesIn(category))
            lines.append(entry.message);
        return lines;
    }

private slots:
    void initTestCase() { Log::setSystemSink(m_log); }
    void cleanupTestCase() { Log::setSystemSink(nullptr); }

    void init()
    {
        m_paster = std::make_shared<test::RecordingTextPaster>();
        m_continuity = std::make_shared<PasteContinuity>();
        m_history.clear();
        m_log->clear();
    }

    // Loops are collapsed only when the collapse keeps strictly fewer than 60 % of the words.
    void deliversTheTextItShould_data()
    {
        QTest::addColumn<QString>("finalText");
        QTest::addColumn<QString>("delivered");

        QTest::newRow("plain sentence") << "Send the report today." << "Send the report today.";
        // One kept word out of seven is below 60 %, yet the text stays, so the ratio alone does
        // not decide short texts.
        QTest::newRow("7 words never collapse") << "go go go go go go go" << "go go go go go go go";
        QTest::newRow("10 words down to 1") << "so so so so so so so so so so" << "so";
        QTest::newRow("10 words down to 4")
            << "one two one two one two one two three four" << "one two three four";
        // 8 of 14 words is about 57 %, below 60 %, so the loop collapses.
        QTest::newRow("14 down to 8: below 60 %")
            << "one two one two one two one two alpha beta gamma delta epsilon zeta"
            << "one two alpha beta gamma delta epsilon zeta";
        // 9 of 15 is exactly 60 %, not strictly fewer, so the text stays whole.
        QTest::newRow("15 down to 9: exactly 60 % stays")
            << "one two one two one two one two alpha beta gamma delta epsilon zeta eta"
            << "one two one two one two one two alpha beta gamma delta epsilon zeta eta";
        // 8 "yes" and 12 other words make 20; collapsing keeps 13, or 65 %, so the text stays.
        QTest::newRow("a short loop in a long text stays")
            << "yes yes yes yes yes yes yes yes and then we went home to see what the others had done"
            << "yes yes yes yes yes yes yes yes and then we went home to see what the others had done";
    }
    void deliversTheTextItShould()
    {
        QFETCH(QString, finalText);
        QFETCH(QString, delivered);

        // The raw text equals the final one, so any raw text in the history comes from the
        // collapse alone.
        const PipelineResult result = makePipeline(false).deliver(finalText, finalText, [] { return false; });

        QCOMPARE(result, PipelineResult::pasted(delivered));
        QCOMPARE(m_paster->pasted, QStringList{delivered});
        const std::optional<QString> raw = delivered == finalText ? std::nullopt : std::optional(finalText);
        QCOMPARE(m_history, (QList<HistoryCall>{{delivered, raw}}));
        // A collapse logs one "repetition loop" line in the coordinator category.
        QCOMPARE(messages(QStringLiteral("coordinator")).filter(QStringLiteral("repetition loop")).size(),
                 delivered == finalText ? 0 : 1);
    }

    // Cancelled takes and texts with nothing to paste leave every trace untouched.
    void nothingIsPasted_data()
    {
        QTest::addColumn<QString>("finalText");
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<PipelineResult::Kind>("kind");

        QTest::newRow("cancelled while in flight") << "hello there" << true << PipelineResult::Kind::cancelled;
        QTest::newRow("cancelled empty text") << "" << true << PipelineResult::Kind::cancelled;
        QTest::newRow("empty") << "" << false << PipelineResult::Kind::noSpeech;
        QTest::newRow("blanks and line breaks") << "  \n\t \r\n " << false << PipelineResult::Kind::noSpeech;
        // No-break, ideographic and line-separator characters count as blank too.
        QTest::newRow("no-break and ideographic spaces") << "\u00A0\u3000\u2028" << false
                                                         << PipelineResult::Kind::noSpeech;
    }
    void nothingIsPasted()
    {
        QFETCH(QString, finalText);
        QFETCH(bool, cancelled);
        QFETCH(PipelineResult::Kind, kind);

        // Sets a previous paste, so any update to it would show in the check below.
        m_continuity->recordPaste(QStringLiteral("earlier"));
        const auto before = m_continuity->lastPaste();
        int asked = 0;
        const PipelineResult result = makePipeline().deliver(finalText, QStringLiteral("raw"), [&] {
            ++asked;
            return cancelled;
        });

        QCOMPARE(result.kind, kind);
        // The cancel check runs exactly once, even for empty text; a cancelled empty take reports
        // cancelled, not no speech.
        QCOMPARE(asked, 1);
        QVERIFY(m_paster->pasted.isEmpty());
        QVERIFY(m_history.isEmpty());
        QCOMPARE(m_continuity->lastPaste(), before);
        // Only a cancelled take must leave the log empty; a blank one may still log.
        if (cancelled)
            QVERIFY(m_log->entries().isEmpty());
    }

    void spacingFollowsThePreviousPaste()
    {
        auto pipeline = makePipeline();
        // No previous paste, so no blank: "Hello" is pasted as it is.
        QCOMPARE(pipeline.deliver("Hello", "hello", [] { return false; }), PipelineResult::pasted("Hello"));
        // Follows the previous paste, so a blank goes in front: " world".
        QCOMPARE(pipeline.deliver("world", "world", [] { return false; }), PipelineResult::pasted(" world"));
        m_continuity->clear(); // a click, a key or another app in between
        QCOMPARE(pipeline.deliver("again", "again", [] { return false; }), PipelineResult::pasted("again"));
        // Starting with a comma, it gets no blank even right after "again".
        QCOMPARE(pipeline.deliver(", then", ", then", [] { return false; }), PipelineResult::pasted(", then"));

        QCOMPARE(m_paster->pasted, (QStringList{"Hello", " world", "again", ", then"}));
        // The history keeps the text without the added blank; the raw text only when it differs.
        QCOMPARE(m_history, (QList<HistoryCall>{{"Hello", QString("hello")}, {"world", std::nullopt},
                                                {"again", std::nullopt}, {", then", std::nullopt}}));
        QCOMPARE(m_continuity->lastPaste()->text, QStringLiteral(", then"));
    }

    // A refused paste, or one whose keys reach no window, still counts: kept in the history and
    // spaced after. Only the text that waits on the clipboard is reported as such.
    void anUnpastedTextStillCounts_data()
    {
        QTest::addColumn<PasteOutcome>("outcome");
        QTest::addColumn<PipelineResult::Kind>("kind");
        QTest::addColumn<QString>("logged");
        QTest::newRow("refused") << PasteOutcome::refused << PipelineResult::Kind::pasted << "paste result=false";
        QTest::newRow("left on the clipboard")
            << PasteOutcome::leftOnClipboard << PipelineResult::Kind::leftOnClipboard << "paste result=clipboard only";
    }

    void anUnpastedTextStillCounts()
    {
        QFETCH(PasteOutcome, outcome);
        QFETCH(PipelineResult::Kind, kind);
        QFETCH(QString, logged);
        m_paster->outcome = outcome;
        auto pipeline = makePipeline();
        // A refused paste still returns the pasted kind; a text left on the clipboard returns
        // leftOnClipboard.
        QCOMPARE(pipeline.deliver("first", "first", [] { return false; }), (PipelineResult{kind, "first"}));
        // Either way the first text counts as a previous paste, so the second gets its blank.
        QCOMPARE(pipeline.deliver("second", "second", [] { return false; }), (PipelineResult{kind, " second"}));
        QCOMPARE(m_history.size(), 2);
        QVERIFY(messages(QStringLiteral("paste")).contains(logged));
    }

    // The journal carries the length, never the text; the private log file keeps a 40-character
    // preview (LogTest), never the whole transcript.
    void logsOnlyAPreview()
    {
        // The family emoji is one user-perceived character: 1 + 8 for " Familie" + 60 + 12 for the
        // tail gives the logged length of 81.
        const QString text = QStringLiteral("👩‍👩‍👧 Familie") + QString(60, QLatin1Char('x')) + QStringLiteral(" SECRET-TAIL");
        makePipeline(false).deliver(text, text, [] { return false; });

        // Forty characters: the emoji and " Familie" make 9, then 31 x, which keeps the tail out.
        QCOMPARE(LogMessage::preview(text), QStringLiteral("👩‍👩‍👧 Familie") + QString(31, QLatin1Char('x')));
        QCOMPARE(messages(QStringLiteral("coordinator")),
                 QStringList{QStringLiteral("final text len=81 preview=\"<private>\"")});
        QCOMPARE(messages(QStringLiteral("paste")),
                 (QStringList{QStringLiteral("PASTING… len=81"), QStringLiteral("paste result=true")}));
        // The tail past the preview appears in no message of any category.
        for (const auto &entry : m_log->entries())
            QVERIFY(!entry.message.contains(QStringLiteral("SECRET-TAIL")));
    }
};

QTEST_GUILESS_MAIN(TranscriptionPipelineTest)
#include "TranscriptionPipelineTest.moc"
