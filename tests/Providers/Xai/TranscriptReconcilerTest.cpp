/*
 * Tests TranscriptReconciler with no network. Builder functions make events directly, and merging
 * feeds lists of them through apply(). It then reads the running snapshot, the done text and the
 * final text while holding the reconciler's lock. One reconciler is read only at the end and
 * another after every event, so reading must not change what is merged. score checks word and
 * grapheme counting, and scoreOrder checks that word count outranks character count.
 */
#include "Providers/Xai/TranscriptReconciler.h"

#include <QTest>

using namespace murvane;
using Events = QList<GrokRealtimeEvent>;

// Lets the Events column, a list of these, be stored in test data.
Q_DECLARE_METATYPE(GrokRealtimeEvent)

namespace {

// isFinal keeps its default, so this is an interim. The type must match "transcript.partial"
// exactly; the "Transcript.Partial" row shows a different case is ignored.
GrokRealtimeEvent interim(const QString &text, std::optional<double> start)
{
    GrokRealtimeEvent event;
    event.type = QStringLiteral("transcript.partial");
    event.text = text;
    event.start = start;
    return event;
}

// Same type with the final flag set; finals are kept per start key.
GrokRealtimeEvent finalSegment(const QString &text, std::optional<double> start)
{
    GrokRealtimeEvent event = interim(text, start);
    event.isFinal = true;
    return event;
}

// nullopt means a done event without text, which the rows treat apart from an empty or blank text.
GrokRealtimeEvent done(std::optional<QString> text)
{
    GrokRealtimeEvent event;
    event.type = QStringLiteral("transcript.done");
    event.text = std::move(text);
    return event;
}

// Starts from a final at offset 0, the key of "kept" in the last row. If the type were ignored it
// would replace "kept", so an unchanged snapshot proves these types are skipped.
GrokRealtimeEvent ofType(const QString &type, const QString &text)
{
    GrokRealtimeEvent event = finalSegment(text, 0.0);
    event.type = type;
    return event;
}

} // namespace

class TranscriptReconcilerTest : public QObject {
    Q_OBJECT

private slots:
    // Events applied in order, then the running text, the done text and the final text.
    void merging_data()
    {
        QTest::addColumn<Events>("events");
        QTest::addColumn<QString>("snapshot");
        QTest::addColumn<QString>("doneText");
        QTest::addColumn<QString>("finalText");

        // Once "hello world" is finalized at 0, the interim "how are" at 1.52 is appended. That
        // gives the snapshot "hello world how are", while the final text leaves the interim out.
        const Events stream = {interim("hello", 0.0), interim("hello world", 0.0), finalSegment("hello world", 0.0),
                               interim("how are", 1.52)};
        QTest::newRow("stream: interim appended after the finalized text")
            << stream << "hello world how are" << "" << "hello world";
        // The done text starts with the finalized words once case and punctuation are ignored, so
        // it replaces them. The done event also clears the interim from the snapshot.
        QTest::newRow("done with more words wins despite case")
            << (stream + Events{done(QStringLiteral("Hello world, how are you?"))}) << "hello world"
            << "Hello world, how are you?" << "Hello world, how are you?";
        // "you?" does not start with "hello world", so it is appended: "hello world" + " you?".
        QTest::newRow("done remainder follows the finalized text")
            << (stream + Events{done(QStringLiteral("you?"))}) << "hello world" << "hello world you?"
            << "hello world you?";

        // The done event carries only what the finalized segments did not cover.
        const Events spoken = {finalSegment("hello world", 0.0), finalSegment("how are you", 1.0)};
        // With no done text, the done text reported is the finalized text.
        QTest::newRow("done absent: the finalized text")
            << (spoken + Events{done(std::nullopt)}) << "hello world how are you" << "hello world how are you"
            << "hello world how are you";
        // A blank done text with nothing scored leaves all three texts empty.
        QTest::newRow("done empty, nothing scored: the running text (empty)")
            << Events{done(QStringLiteral("  "))} << "" << "" << "";
        // The running text empties at the second interim, but the best text seen, "a b c" with
        // three words, is kept and becomes the result.
        QTest::newRow("done empty, nothing finalized: the best, not the running text")
            << Events{interim("a b c", 0.0), interim("", 0.0), done(QString())} << "" << "a b c" << "a b c";
        // Once something is finalized, the leftover interim "three" is not counted.
        QTest::newRow("done empty with an interim left: the finalized text")
            << Events{finalSegment("one two", 0.0), interim("three", 1.0), done(QString())} << "one two" << "one two"
            << "one two";
        QTest::newRow("remainder after one finalized sentence")
            << Events{finalSegment("Hello there.", 0.0), done(QStringLiteral("How are you doing today?"))}
            << "Hello there." << "Hello there. How are you doing today?" << "Hello there. How are you doing today?";
        // The finals arrived out of order and are sorted by start into "one two". The interim
        // "thr" is cleared by the done event, and "three" is appended.
        QTest::newRow("remainder after several finalized segments, in start order")
            << Events{finalSegment("two", 1.0), finalSegment("one", 0.0), interim("thr", 2.0), done(QStringLiteral("three"))}
            << "one two" << "one two three" << "one two three";
        // "world how" does not start with "hello", so it is appended although its words also
        // appear in the finalized text.
        QTest::newRow("remainder sharing a word with the finalized text")
            << (spoken + Events{done(QStringLiteral("world how"))}) << "hello world how are you"
            << "hello world how are you world how" << "hello world how are you world how";
        QTest::newRow("remainder with no finalized text")
            << Events{interim("alpha beta gamma delta", 0.0), interim("alpha", 0.0), done(QStringLiteral("zeta eta"))}
            << "" << "zeta eta" << "zeta eta";
        // A remainder is new speech unless it starts with every finalized word.
        QTest::newRow("remainder equal to the finalized tail is new speech")
            << (spoken + Events{done(QStringLiteral("how are you"))}) << "hello world how are you"
            << "hello world how are you how are you" << "hello world how are you how are you";
        QTest::newRow("short finalized text inside the remainder is kept")
            << Events{finalSegment("Yes.", 0.0), done(QStringLiteral("I said yes to that."))} << "Yes."
            << "Yes. I said yes to that." << "Yes. I said yes to that.";
        // Compared word by word, ignoring case and punctuation (hello, world, how, are, you), the
        // done text starts with every finalized word, so it replaces them.
        QTest::newRow("done repeating all finalized words, formatted, is not doubled")
            << (spoken + Events{done(QStringLiteral("Hello, world. How are you?"))}) << "hello world how are you"
            << "Hello, world. How are you?" << "Hello, world. How are you?";
        // The finalized words come only after "oh", so the done text is new speech and is
        // appended.
        QTest::newRow("done holding the finalized words after others is new speech")
            << (spoken + Events{done(QStringLiteral("oh hello world how are you"))}) << "hello world how are you"
            << "hello world how are you oh hello world how are you"
            << "hello world how are you oh hello world how are you";
        QTest::newRow("done starting with the finalized words and going on is the whole take")
            << (spoken + Events{done(QStringLiteral("Hello world, how are you? Fine."))}) << "hello world how are you"
            << "Hello world, how are you? Fine." << "Hello world, how are you? Fine.";
        // "abc" and "xyz" score the same (1 word, 3 characters), so the later one is kept as the
        // best.
        QTest::newRow("equal scores: the newer best text")
            << Events{interim("abc", 0.0), interim("xyz", 0.0), interim("", 0.0), done(QString())} << "" << "xyz"
            << "xyz";

        // Finals and interims.
        QTest::newRow("empty final of the interim's segment clears the interim")
            << Events{finalSegment("one", 0.0), interim("two three", 1.0), finalSegment("", 1.0)} << "one" << "" << "one";
        // The empty final is keyed 2.0, not the interim's 1.0, so the interim stays in the
        // snapshot.
        QTest::newRow("empty final of another segment leaves the interim")
            << Events{finalSegment("one", 0.0), interim("two three", 1.0), finalSegment("", 2.0)} << "one two three" << ""
            << "one";
        // The final at 1.0 sorts ahead of the interim at 2.0 in the snapshot.
        QTest::newRow("final of another segment leaves the interim")
            << Events{interim("later", 2.0), finalSegment("first", 1.0)} << "first later" << "" << "first";
        QTest::newRow("finals ordered by start offset")
            << Events{finalSegment("second", 2.0), finalSegment("first", 1.0)} << "first second" << "" << "first second";
        // Keys round to three decimals. 1.2344 and 1.2341 both key 1.234, so b replaces a. 1.2345
        // and 1.235 both key 1.235, so d replaces c. That leaves "b d".
        QTest::newRow("keys to three decimals, halves away from zero")
            << Events{finalSegment("a", 1.2344), finalSegment("b", 1.2341), finalSegment("c", 1.2345), finalSegment("d", 1.235)} << "b d" << ""
            << "b d";
        // Both finals key 0, so the later q replaces p.
        QTest::newRow("finals without start offset share key 0")
            << Events{finalSegment("p", std::nullopt), finalSegment("q", std::nullopt)} << "q" << "" << "q";
        // The interim starts with the finalized text, so it is shown alone rather than as "hello
        // hello world".
        QTest::newRow("interim repeating the finalized text is shown alone")
            << Events{finalSegment("hello", 0.0), interim("hello world", 1.0)} << "hello world" << "" << "hello";
        // The interim "world" equals the tail of the finalized text, so it is not appended again.
        QTest::newRow("interim equal to the finalized tail is not repeated")
            << Events{finalSegment("hello world", 0.0), interim("world", 1.0)} << "hello world" << "" << "hello world";
        // The interim of segment 1.0 takes the place of the last finalized text, "three", in the
        // snapshot. The final text still holds all three finals.
        QTest::newRow("interim of a finalized segment replaces the last finalized text")
            << Events{finalSegment("one", 0.0), finalSegment("two", 1.0), finalSegment("three", 2.0), interim("TWO again", 1.0)}
            << "one two TWO again" << "" << "one two three";
        // Surrounding spaces, tabs and newlines are trimmed from every text before merging.
        QTest::newRow("texts trimmed")
            << Events{finalSegment("  one \n", 0.0), interim("\ttwo ", 1.0)} << "one two" << "" << "one";
        // Only the exact lower-case event types change the state.
        QTest::newRow("other event types change nothing")
            << Events{finalSegment("kept", 0.0), ofType("transcript.created", "x"), ofType("error", "y"),
                      ofType("Transcript.Partial", "z")}
            << "kept" << "" << "kept";
    }

    void merging()
    {
        QFETCH(Events, events);
        QFETCH(QString, snapshot);
        QFETCH(QString, doneText);
        QFETCH(QString, finalText);

        // One read only at the end, one read after every event as the live caption does (its last
        // text still held while the next event arrives): the running text is kept between reads.
        TranscriptReconciler reconciler;
        // Read after every event the way a live caption reads. Calling snapshotText twice under
        // one lock checks that a read has no side effect.
        TranscriptReconciler readAlong;
        QString shown;
        for (const GrokRealtimeEvent &event : events) {
            reconciler.apply(event);
            readAlong.apply(event);
            // The reads below are made with the reconciler's own lock held, as the Locked suffix
            // of finalTextLocked indicates.
            std::lock_guard lock(readAlong.lock());
            shown = readAlong.snapshotText();
            QCOMPARE(readAlong.snapshotText(), shown);
        }
        // Both reconcilers must agree, so reading between events never changes a result.
        for (TranscriptReconciler *read : {&reconciler, &readAlong}) {
            std::lock_guard lock(read->lock());
            QCOMPARE(read->snapshotText(), snapshot);
            QCOMPARE(read->doneText(), doneText);
            QCOMPARE(read->finalTextLocked(), finalText);
        }
    }

    void score_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("words");
        QTest::addColumn<qsizetype>("characters");

        // The en dash does not split words, so "a–b" is one word. The 5 characters are a, dash, b,
        // space and c; spaces inside the text count.
        QTest::newRow("en dash inside a word") << QStringLiteral("a\u2013b c") << qsizetype(2) << qsizetype(5);
        // Trimming treats the no-break space as white space, so nothing is left to count.
        QTest::newRow("white space only") << QStringLiteral(" \t\n\u00a0 ") << qsizetype(0) << qsizetype(0);
        QTest::newRow("only space, LF and tab separate") << QStringLiteral("a\u00a0b  c\t\td\ne") << qsizetype(4)
                                                         << qsizetype(11);
        // The outer spaces are trimmed, and e plus the combining acute is one grapheme, leaving e,
        // t and é: 3.
        QTest::newRow("characters are graphemes") << QStringLiteral(" e\u0301t\u00e9 ") << qsizetype(1) << qsizetype(3);
    }

    void score()
    {
        QFETCH(QString, text);
        QFETCH(qsizetype, words);
        QFETCH(qsizetype, characters);

        const TranscriptReconciler::Score score = TranscriptReconciler::score(text);
        QCOMPARE(score.wordCount, words);
        QCOMPARE(score.characterCount, characters);
    }

    void scoreOrder()
    {
        using Score = TranscriptReconciler::Score;
        // Word count is compared first: 1 word with 50 characters ranks below 2 words with 1.
        QVERIFY((Score{1, 50} < Score{2, 1}));
        QVERIFY((Score{2, 3} < Score{2, 4}));
        // The order is strict: equal scores are not less than each other.
        QVERIFY(!(Score{2, 4} < Score{2, 4}));
    }
};

QTEST_GUILESS_MAIN(TranscriptReconcilerTest)
#include "TranscriptReconcilerTest.moc"
