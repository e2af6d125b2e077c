/*
 * Checks SpokenFormNormalizer::normalize, which turns dictated forms such as spoken web and e-mail
 * addresses, spelled digit runs, dotted digits, hashtags, underscores and currency amounts into
 * written text. A table test pins single cases and the order in which the steps feed each other. A
 * differential test compares the normaliser with the test library's reference version on the fuzz
 * corpus, three long transcripts and 4000 seeded random texts. A last test feeds 50,000-character
 * runs and requires a full rewrite with nothing logged.
 */
#include "Corrections/SpokenFormNormalizer.h"
#include "Support/Log.h"

#include "testlib/RecordingLogSink.h"
#include "testlib/ReferenceSpokenFormNormalizer.h"
#include "testlib/TempHome.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTest>

#include <memory>

using namespace murvane;

class SpokenFormNormalizerTest : public QObject {
    Q_OBJECT

private slots:
    // Each row pairs a dictated text with the text normalize must return.
    void normalizes_data()
    {
        QTest::addColumn<QString>("spoken");
        QTest::addColumn<QString>("written");

        QTest::newRow("empty") << "" << "";
        QTest::newRow("nothing spoken") << "Meet me at noon, then call Bob." << "Meet me at noon, then call Bob.";

        // Web addresses.
        QTest::newRow("dot com") << "visit example dot com" << "visit example.com";
        QTest::newRow("www") << "www dot example dot com" << "www.example.com";
        // "DOT" is recognised in any case, but the words around it keep their case, so "COM" stays
        // upper-case.
        QTest::newRow("case kept") << "Example DOT COM" << "Example.COM";
        // Both spoken dots are joined, so a host with two endings comes out whole.
        QTest::newRow("second pass joins") << "example dot co dot in" << "example.co.in";
        // "the" and "this" are not taken as hosts, so their text stays as spoken.
        QTest::newRow("stop-word the") << "the dot com era" << "the dot com era";
        QTest::newRow("stop-word this") << "this dot com" << "this dot com";
        // "fr" is not among the recognised endings, so nothing is joined.
        QTest::newRow("unknown ending") << "example dot fr" << "example dot fr";
        QTest::newRow("host after leading dots") << "...example dot com" << "...example.com";
        QTest::newRow("host after a letter outside ASCII") << "café-example dot com" << "café-example.com";

        // E-mail addresses: lower-cased whole.
        QTest::newRow("provider") << "John at Gmail dot com" << "john@gmail.com";
        QTest::newRow("at the rate") << "john at the rate gmail dot com" << "john@gmail.com";
        QTest::newRow("at the rate of") << "contact at the rate of example dot org" << "contact@example.org";
        QTest::newRow("at the rate, two endings") << "Sales at the rate Acme dot co dot in" << "sales@acme.co.in";
        // "at" with no address after it is left alone.
        QTest::newRow("at, no provider") << "meet me at noon" << "meet me at noon";
        // "example" is not a provider, so "at" stays, but the spoken dot is still joined.
        QTest::newRow("at, unknown host") << "ping me at example dot com" << "ping me at example.com";

        // Spelled digit runs.
        QTest::newRow("four digits") << "one two three four" << "1234";
        // Two spelled digits are too few to rewrite. "triple nine" alone also stays, although
        // three digits with "double" are enough.
        QTest::newRow("two digits stay") << "one two" << "one two";
        QTest::newRow("double") << "double five six" << "556";
        QTest::newRow("double in the middle") << "nine double eight" << "988";
        QTest::newRow("triple alone stays") << "triple nine" << "triple nine";
        // The "one" at the end of "someone" is not read as a digit; only the run of separate words
        // after it is.
        QTest::newRow("inside a word") << "someone two three four" << "someone 234";
        QTest::newRow("any case") << "Nine Eight SEVEN" << "987";

        // Dotted single digits.
        QTest::newRow("spaced dots") << "4. 5. 6" << "456";
        QTest::newRow("three joined stay") << "1.2.3" << "1.2.3";
        QTest::newRow("four joined") << "1.2.3.4" << "1234";
        QTest::newRow("address stays") << "192.168.1.1" << "192.168.1.1";

        QTest::newRow("hashtag") << "hashtag launch day" << "#launch day";
        QTest::newRow("hashtag case") << "Hashtag Foo" << "#Foo";

        QTest::newRow("underscore") << "file underscore name" << "file_name";
        // Only the first underscore is rewritten in a single pass.
        QTest::newRow("underscore one pass") << "a underscore b underscore c" << "a_b underscore c";

        // The currency sign moves in front of the amount, and "rupee" and "rupees" both give the
        // rupee sign.
        QTest::newRow("rupees") << "500 rupees" << "\u20B9500";
        QTest::newRow("rupee") << "1 rupee" << "\u20B91";
        QTest::newRow("dollars with separators") << "1,250.50 Dollars" << "$1,250.50";
        // Amounts in words are not converted, but spelled digits are first turned into "123",
        // which the currency step then takes.
        QTest::newRow("amount in words stays") << "five hundred rupees" << "five hundred rupees";
        QTest::newRow("digits before currency") << "one two three dollars" << "$123";
        // An amount right after a comma is converted. One glued to a letter, as in "x5", is not.
        QTest::newRow("amount after a comma") << "apples,5 rupees" << "apples,\u20B95";
        QTest::newRow("amount inside a word stays") << "x5 dollars" << "x5 dollars";

        // The steps feed each other in order.
        QTest::newRow("sentence")
            << "mail John at the rate Example dot com about order nine eight seven, hashtag urgent"
            << "mail john@example.com about order 987, #urgent";
        // Words in other scripts are not hosts, so "dot com" after them stays.
        QTest::newRow("other scripts untouched") << "नमस्ते dot com café" << "नमस्ते dot com café";
    }

    void normalizes()
    {
        QFETCH(QString, spoken);
        QFETCH(QString, written);
        QCOMPARE(SpokenFormNormalizer::normalize(spoken), written);
    }

    // The normaliser looks only near its trigger words; the reference scans the whole text with
    // every pattern. They must agree on everything: the fuzz corpus, transcripts as dictated, and
    // random mixes of the words, numbers, spaces and look-alike letters the patterns care about.
    void agreesWithTheReference()
    {
        // Reads every corpus file as UTF-8. The size check makes sure an empty or missing corpus
        // folder fails instead of passing silently.
        QStringList texts;
        const QDir corpus(test::testDataPath(QStringLiteral("../../fuzz/corpus/SpokenFormNormalizer")));
        for (const QString &name : corpus.entryList(QDir::Files)) {
            QFile file(corpus.filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            texts.append(QString::fromUtf8(file.readAll()));
        }
        QVERIFY(texts.size() > 10);
        texts << QStringLiteral("if anyone has questions about the budget please write to maria at gmail dot com and "
                                "she will get back to you. the support line for the pilot is nine eight seven six "
                                "five four three two one zero. the deck for the board stays short.")
              << QStringLiteral("so the team wants to send the invite to john at gmail dot com before friday, the "
                                "landing page is at www dot example dot com and the budget is 1,250 dollars plus 500 "
                                "rupees, my number is nine eight seven double six five four three two one and the "
                                "room code is 4. 5. 6 so hashtag launch day and the file underscore name")
              << QStringLiteral("Version 1.2.3.4 shipped.\nCall 555. 1. 2. 3 or mail Ops at the rate of ops dot "
                                "example dot co dot uk\tor sales at yahoo.co.in, ten dollars, 3,000,000.5 Rupees");

        // The pieces are trigger words in several cases, digits and ready-made addresses, plus
        // letters and digits outside ASCII that look like or fold to ASCII ones, such as the long
        // s, the Kelvin sign and a ligature.
        const QStringList pieces {
            "dot", "DOT", "Dot", "com", "co", "in", "uk", "net", "www", "WWW", "at", "the", "rate", "of", "gmail",
            "Gmail.com", "yahoo.co.in", "proton", "protonmail", "live", "hashtag", "underscore", "rupee", "rupees",
            "dollar", "Dollars", "zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine",
            "double", "triple", "someone", "example", "acme.co", "a.b-c", "x_y", "1", "4.", "5.", "6", "1.2.3.4",
            "192.168.1.1", "1,250.50", "500", ",5", "x5", "café", "नमस्ते", "\u0966.\u0967", "\U0001D7CE.", "ſ",
            "\u212Aelvin", "ﬆ", "\u0130", "hello,", "(maria", "john.", "-", ".", ",", "%", "+",
        };
        // Three of the eleven separators are a single space, which makes ordinary spacing the most
        // common. The empty entry glues pieces together, and the rest are other Unicode blanks and
        // controls.
        const QStringList spaces {" ", " ", " ", "  ", "\t", "\n", "\u00A0", "\u2003", QString(QChar(0x85)),
                                  QString(QChar(0x0B)), ""};
        // A fixed seed gives the same 4000 texts on every run, so a disagreement can be
        // reproduced.
        QRandomGenerator random(35);
        for (int i = 0; i < 4000; ++i) {
            QString text;
            // Each text has between 1 and 24 pieces.
            const int count = 1 + int(random.bounded(24));
            for (int j = 0; j < count; ++j)
                text += pieces[random.bounded(pieces.size())] + spaces[random.bounded(spaces.size())];
            texts.append(text);
        }

        for (const QString &text : std::as_const(texts)) {
            const QString expected = test::ReferenceSpokenFormNormalizer::normalize(text);
            const QString actual = SpokenFormNormalizer::normalize(text);
            // The failure message shows the input, the normaliser's result and the reference
            // result.
            if (actual != expected)
                QFAIL(qPrintable(QStringLiteral("%1\n  gives %2\n  not   %3").arg(text, actual, expected)));
        }
    }

    // Each pattern that reads a run must read it once: a 50,000-character run before the words
    // that make it a match is rewritten in full, within the scan's step budget (which would
    // otherwise log and leave the text as it is).
    void longRunsAreRewrittenWithinTheBudget_data()
    {
        QTest::addColumn<QString>("spoken");
        QTest::addColumn<QString>("written");
        // Each run is 50,000 characters: 50,000 letters, 25,000 "a." pairs, or 25,000 "1," pairs
        // followed by a final "5".
        const QString letters = QString("a").repeated(50000);
        const QString dotted = QString("a.").repeated(25000);
        const QString amount = QString("1,").repeated(25000) + "5";

        QTest::newRow("spoken dots") << dotted + "b dot com" << dotted + "b.com";
        QTest::newRow("at the rate") << letters + " at the rate gmail dot com" << letters + "@gmail.com";
        QTest::newRow("e-mail provider") << dotted + "b at gmail dot com" << dotted + "b@gmail.com";
        QTest::newRow("rupees") << amount + " rupees" << "\u20B9" + amount;
        QTest::newRow("dollars") << amount + " dollars" << "$" + amount;
        // The first run fails on the unknown ending "x", and the amount after it must still be
        // found within the same budget.
        QTest::newRow("a run that fails, then a match")
            << dotted + " dot x " + amount + " dollars" << dotted + " dot x $" + amount;
    }
    void longRunsAreRewrittenWithinTheBudget()
    {
        QFETCH(QString, spoken);
        QFETCH(QString, written);
        // Keeps a temporary home alive so any time-out log line is written there.
        const test::TempHome home; // where a time-out's log line would go
        auto log = std::make_shared<test::RecordingLogSink>();
        // Records log entries during the call only, and restores the sink afterwards. No entries
        // means the step budget was never exceeded.
        Log::setSystemSink(log);
        const QString result = SpokenFormNormalizer::normalize(spoken);
        Log::setSystemSink(nullptr);
        QCOMPARE(result, written);
        QCOMPARE(log->entries().size(), 0);
    }
};

// Runs the tests without a GUI application.
QTEST_GUILESS_MAIN(SpokenFormNormalizerTest)
#include "SpokenFormNormalizerTest.moc"
