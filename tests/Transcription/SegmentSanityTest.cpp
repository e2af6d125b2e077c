/*
 * Tests the text checks applied to a transcribed segment. normalize folds case and turns
 * punctuation and symbols into single spaces. collapseRepetitionLoops shrinks runs of a repeated
 * word block to one copy, and isRepetitionLoop flags text that this collapsing shrinks a lot.
 * takeVerdict uses the peak level, the transcript and the clip length to decide whether a take is
 * kept or treated as silence.
 */
#include "Transcription/SegmentSanity.h"

#include <QTest>

using namespace murvane;
using SegmentSanity::TakeVerdict;

Q_DECLARE_METATYPE(SegmentSanity::TakeVerdict)

namespace {

// Joins the given number of copies of word with single spaces; zero copies give an empty string.
QString repeated(const QString &word, int times)
{
    QStringList words;
    for (int i = 0; i < times; ++i)
        words.append(word);
    return words.join(QLatin1Char(' '));
}

} // namespace

class SegmentSanityTest : public QObject {
    Q_OBJECT

private slots:
    void normalize_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // The hyphen becomes a separator and the full stop is dropped, leaving two words.
        QTest::newRow("hyphen and full stop") << "Bye-bye." << "bye bye";
        QTest::newRow("capitals") << "OK" << "ok";
        QTest::newRow("digits kept") << "42 apples!" << "42 apples";
        QTest::newRow("Spanish question marks") << QString::fromUtf8("¿Qué?") << QString::fromUtf8("qué");
        QTest::newRow("exclamation marks") << "Thank you!!" << "thank you";
        QTest::newRow("blanks around and between") << "   THANK    YOU   " << "thank you";
        QTest::newRow("punctuation only") << "?!... --" << "";
        // The emoji sits directly against the next word yet still leaves a space, so it acts as a
        // separator rather than being dropped.
        QTest::newRow("emoji is a separator") << QString::fromUtf8("hi 👋there") << "hi there";
        // Vowel signs are marks: the word must not fall apart at them.
        QTest::newRow("Devanagari") << QString::fromUtf8("नमस्ते, दोस्त!") << QString::fromUtf8("नमस्ते दोस्त");
        // Full lower-casing maps the capital sharp s to ß.
        QTest::newRow("full lower-casing") << QString::fromUtf8("ÉCOLE STRAẞE") << QString::fromUtf8("école straße");
    }
    void normalize()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(SegmentSanity::normalize(text), expected);
    }

    void collapseRepetitionLoops_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // Seven copies of one word are not enough to collapse; eight are.
        QTest::newRow("word seven times stays") << repeated("go", 7) << repeated("go", 7);
        QTest::newRow("word eight times") << repeated("go", 8) << "go";
        // Sixteen copies could also read as eight "go go" blocks, but the one-word block is
        // chosen.
        QTest::newRow("smallest block wins") << repeated("go", 16) << "go";
        QTest::newRow("three-word phrase three times") << "a b c a b c a b c" << "a b c";
        // A two-word block repeated three times (six words) is not collapsed, while four repeats
        // (eight words) in the next row are. A three-word block needs only three copies.
        QTest::newRow("pair three times is too short") << "x y x y x y" << "x y x y x y";
        QTest::newRow("pair four times") << "x y x y x y x y" << "x y";
        QTest::newRow("words around the loop") << "one two three " + repeated("la", 8) + " end"
                                               << "one two three la end";
        // Words are compared exactly, so "Go" and "go," break the run and leave only seven
        // matching copies.
        QTest::newRow("case matters") << "Go " + repeated("go", 7) << "Go " + repeated("go", 7);
        QTest::newRow("punctuation matters") << "go, " + repeated("go", 7) << "go, " + repeated("go", 7);
        // Text with no loop comes back unchanged, blanks included. Collapsing rejoins words with
        // single spaces, as the next row shows.
        QTest::newRow("no loop keeps its spacing") << "hello  world\nagain\t" << "hello  world\nagain\t";
        QTest::newRow("loop loses its spacing") << "go go\ngo  go go go go go\n" << "go";
        // Pass one leaves "la stop" four times, pass two collapses that.
        QTest::newRow("nested loop") << repeated(repeated("la", 8) + " stop", 4) << "la stop";
        QTest::newRow("blank text") << " \n " << " \n ";
        QTest::newRow("empty text") << "" << "";
    }
    void collapseRepetitionLoops()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(SegmentSanity::collapseRepetitionLoops(text), expected);
    }

    void isRepetitionLoop_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("loop");
        QTest::newRow("seven words") << repeated("go", 7) << false;
        QTest::newRow("eight copies") << repeated("go", 8) << true;
        QTest::newRow("phrase three times") << "a b c a b c a b c" << true;
        // 20 words collapse to 12: exactly 60 % is not a loop.
        QTest::newRow("collapses to exactly 60 %") << "w1 w2 w3 w4 w5 w6 w7 w8 w9 w10 w11 " + repeated("la", 9)
                                                   << false;
        // Ten plain words and one "la" leave 11 of 20 words, 55 %, which counts as a loop.
        QTest::newRow("collapses below 60 %") << "w1 w2 w3 w4 w5 w6 w7 w8 w9 w10 " + repeated("la", 10) << true;
        QTest::newRow("ordinary sentence") << "this is a perfectly ordinary sentence with no loop" << false;
    }
    void isRepetitionLoop()
    {
        QFETCH(QString, text);
        QFETCH(bool, loop);
        QCOMPARE(SegmentSanity::isRepetitionLoop(text), loop);
    }

    void takeVerdict_data()
    {
        QTest::addColumn<float>("peak");
        QTest::addColumn<QString>("transcript");
        QTest::addColumn<double>("clipSeconds");
        QTest::addColumn<TakeVerdict>("verdict");
        const float loud = 0.05f;
        const float quiet = 0.005f;
        QTest::newRow("empty, loud") << loud << "" << 3.0 << TakeVerdict::silent;
        // A no-break space counts as blank like the other whitespace, so this transcript is
        // treated as empty.
        QTest::newRow("blank, loud") << loud << " \n\t\u00a0" << 3.0 << TakeVerdict::silent;
        // Clips shorter than 0.25 s are silent even when loud and worded; a clip of exactly 0.25 s
        // is kept.
        QTest::newRow("0.2 s clip, loud") << loud << "hello there" << 0.2 << TakeVerdict::silent;
        QTest::newRow("0.25 s clip, loud") << loud << "hello there" << 0.25 << TakeVerdict::keep;
        // A quiet take whose text is a stock phrase is dropped, while other short text at the same
        // level is kept.
        QTest::newRow("quiet stock phrase") << quiet << "Thanks for watching!" << 1.0 << TakeVerdict::silent;
        QTest::newRow("quiet instruction") << quiet << "Send it" << 1.0 << TakeVerdict::keep;
        // At the quiet level, text longer than 45 characters is dropped and text of exactly 45 is
        // kept.
        QTest::newRow("quiet, 46 characters") << quiet << QString(46, QLatin1Char('a')) << 1.0 << TakeVerdict::silent;
        QTest::newRow("quiet, 45 characters") << quiet << QString(45, QLatin1Char('a')) << 1.0 << TakeVerdict::keep;
        // Characters are user-perceived: 45 decomposed "é" are 90 UTF-16 units.
        QTest::newRow("quiet, 45 decomposed characters") << quiet << QString::fromUtf8("e\u0301").repeated(45) << 1.0
                                                         << TakeVerdict::keep;
        QTest::newRow("loud stock phrase") << loud << "thank you" << 1.0 << TakeVerdict::keep;
        QTest::newRow("peak at the threshold") << 0.012f << "thank you" << 1.0 << TakeVerdict::keep;
        // Punctuation that normalizes to nothing is still kept at the quiet level, unlike a blank
        // transcript.
        QTest::newRow("quiet punctuation") << quiet << "..." << 1.0 << TakeVerdict::keep;
    }
    void takeVerdict()
    {
        QFETCH(float, peak);
        QFETCH(QString, transcript);
        QFETCH(double, clipSeconds);
        QFETCH(TakeVerdict, verdict);
        QCOMPARE(SegmentSanity::takeVerdict(peak, transcript, clipSeconds), verdict);
    }
};

QTEST_GUILESS_MAIN(SegmentSanityTest)
#include "SegmentSanityTest.moc"
