/*
 * Checks EditLearnPolicy::classify, which sorts an edit into autoLearn or review, and the
 * CommonWords set it consults. Each classify row feeds only a corrected text, and every row is run
 * with two different originals, a text and an empty string, expecting the same outcome. The rows
 * pin the rules. Words are split on plain spaces only, and one to three words may be learned. A
 * word that is in the lower-case common list after lower-casing, or that has no letter (digits, a
 * sign, an emoji), sends the edit to review, as do four or more words or empty text.
 */
#include "Learning/CommonWords.h"
#include "Learning/EditLearnPolicy.h"

#include <QTest>

using namespace murvane;
using Outcome = EditLearnPolicy::Outcome;

// The Outcome column needs a declared metatype.
Q_DECLARE_METATYPE(EditLearnPolicy::Outcome)

class EditLearnPolicyTest : public QObject {
    Q_OBJECT

private slots:
    void classify_data()
    {
        QTest::addColumn<QString>("corrected");
        QTest::addColumn<Outcome>("outcome");

        QTest::newRow("a name") << "Jon" << Outcome::autoLearn;
        QTest::newRow("two distinctive words") << "Kubernetes cluster" << Outcome::autoLearn;
        QTest::newRow("title and name") << "Dr Smith" << Outcome::autoLearn;
        QTest::newRow("three distinctive words") << "Grafana Loki Tempo" << Outcome::autoLearn;
        QTest::newRow("punctuation stays part of the word") << "Jon," << Outcome::autoLearn;
        // Runs of spaces add no empty words, so this row counts as two.
        QTest::newRow("repeated spaces are no words") << "  Jon   Smith " << Outcome::autoLearn;
        // The tab does not split, so "Jon\tSmith" is one word and the text has three.
        QTest::newRow("a tab does not separate") << "Jon\tSmith Jones Brown" << Outcome::autoLearn;
        // The no-break space keeps "the Jon" as a single word, so the common word "the" never
        // stands alone.
        QTest::newRow("a no-break space does not separate") << QString::fromUtf8("the\u00a0Jon") << Outcome::autoLearn;
        QTest::newRow("letters beyond ASCII") << QString::fromUtf8("Zoë") << Outcome::autoLearn;
        QTest::newRow("Devanagari") << QString::fromUtf8("नमस्ते") << Outcome::autoLearn;
        // The list spells it with an ASCII apostrophe, so the typographic form is not found.
        QTest::newRow("typographic apostrophe is not the listed word") << QString::fromUtf8("let’s") << Outcome::autoLearn;

        QTest::newRow("common word") << "the" << Outcome::review;
        QTest::newRow("common word, capitalised") << "The" << Outcome::review;
        QTest::newRow("common word, all capitals") << "OKAY" << Outcome::review;
        QTest::newRow("listed with the ASCII apostrophe") << "Let's" << Outcome::review;
        QTest::newRow("one common word of two") << "Jon went" << Outcome::review;
        // A single common word anywhere among the words is enough for review.
        QTest::newRow("a common word last of three") << "Jon Smith today" << Outcome::review;
        QTest::newRow("digits") << "2024" << Outcome::review;
        QTest::newRow("a word of a sign only") << "42 %" << Outcome::review;
        QTest::newRow("an emoji") << QString::fromUtf8("Jon 🚀") << Outcome::review;
        QTest::newRow("four words") << "one two three four" << Outcome::review;
        // Four words go to review even when none is common.
        QTest::newRow("four distinctive words") << "Kubernetes Helm Argo Flux" << Outcome::review;
        QTest::newRow("empty") << "" << Outcome::review;
        QTest::newRow("spaces only") << "   " << Outcome::review;
    }
    void classify()
    {
        QFETCH(QString, corrected);
        QFETCH(Outcome, outcome);
        // The original side plays no part.
        QCOMPARE(EditLearnPolicy::classify({QStringLiteral("anything at all"), corrected}), outcome);
        QCOMPARE(EditLearnPolicy::classify({QString(), corrected}), outcome);
    }

    void commonWordsAreTheListedSet()
    {
        const QSet<QString> &words = CommonWords::set();
        // The list holds exactly 168 words.
        QCOMPARE(words.size(), 168);
        // The same address on both calls shows the set is built once and shared.
        QCOMPARE(&words, &CommonWords::set()); // built once
        for (const char *word : {"the", "i", "let's", "maybe", "rocks", "apps", "okay", "ok"})
            QVERIFY2(words.contains(QString::fromLatin1(word)), word);
        // Every entry is lower-case, which is why capitalised input must be lowered before lookup.
        for (const QString &word : words)
            QCOMPARE(word, word.toLower());
        QVERIFY(!words.contains(QString::fromUtf8("let’s")));
        QVERIFY(!words.contains(QStringLiteral("The")));
    }
};

QTEST_GUILESS_MAIN(EditLearnPolicyTest)
#include "EditLearnPolicyTest.moc"
