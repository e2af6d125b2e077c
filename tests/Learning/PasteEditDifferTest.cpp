/*
 * Drives PasteEditDiffer::corrections with a pasted text and the text later seen in the field, and
 * compares the corrections it reports, rendered as "original → corrected" lines. The rows fix
 * which differences count. Substituted words are reported, and adjacent ones are joined into one
 * correction. Case, end punctuation, canonically equivalent forms, pure insertions or deletions,
 * runs of four replaced words and texts matching less than half yield nothing. The last rows probe
 * the bounds in words and in characters, each at the bound and one past it.
 */
#include "Learning/PasteEditDiffer.h"

#include <QTest>

using namespace murvane;

namespace {

// "original → corrected", one per correction, so a failing row prints readably.
QStringList rendered(const QList<ObservedCorrection> &corrections)
{
    QStringList lines;
    for (const ObservedCorrection &correction : corrections)
        lines.append(correction.original + QStringLiteral(" → ") + correction.corrected);
    return lines;
}

// `count` distinct words: "w0 w1 w2 …".
QStringList numberedWords(int count)
{
    // Distinct words, so a replaced one can only show up as a lone substitution.
    QStringList words;
    for (int i = 0; i < count; ++i)
        words.append(QStringLiteral("w%1").arg(i));
    return words;
}

// The same words with the one at `index` replaced.
QString withWordReplaced(QStringList words, int index, const QString &replacement)
{
    // The list is taken by value, so the caller's list is left as it was.
    words[index] = replacement;
    return words.join(QLatin1Char(' '));
}

} // namespace

class PasteEditDifferTest : public QObject {
    Q_OBJECT

private slots:
    void corrections_data()
    {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("observed");
        QTest::addColumn<QStringList>("expected");
        const QStringList none;

        // Two separate substitutions, the second at the very end of the text.
        QTest::newRow("a name, then the trailing gap")
            << "I met John at the cafe" << QString::fromUtf8("I met Jon at the café") << QStringList {"John → Jon", QString::fromUtf8("cafe → café")};
        // Hi and Jon, both change and are adjacent, so they form one correction with the comma and
        // capitals as written.
        QTest::newRow("a leading gap keeps punctuation and case")
            << "Hi Jon, the build is green" << "Hey John, the build is green" << QStringList {"Hi Jon, → Hey John,"};
        // A run of two words replaced by three is one correction.
        QTest::newRow("two words by three") << "book a table at bella napoli for six"
                                            << "book a table at Trattoria da Enzo for six"
                                            << QStringList {"bella napoli → Trattoria da Enzo"};
        // Words split on white space only, so the hyphen makes a different word.
        QTest::newRow("punctuation inside a word counts")
            << "please email me the notes" << "please e-mail me the notes" << QStringList {"email → e-mail"};
        // Any run of white space separates words, so the extra newline and tab are no edit.
        QTest::newRow("separated by other white space")
            << "first line\nsecond line here" << "first line\n\n\tsecond lines here" << QStringList {"line → lines"};
        // The report is capped: six substitutions give only the first five.
        QTest::newRow("six substitutions keep the first five")
            << "alpha one bravo two charlie three delta four echo five foxtrot six"
            << "Alfa one Brawo two Charly three Delt four Ekko five Foxtrott six"
            << QStringList {"alpha → Alfa", "bravo → Brawo", "charlie → Charly", "delta → Delt", "echo → Ekko"};
        // Precomposed in the paste, decomposed in the field: the same word to the user.
        QTest::newRow("canonically equivalent word is no edit")
            << QString::fromUtf8("the caf\u00e9 is open now") << QString::fromUtf8("the cafe\u0301 is opened now")
            << QStringList {"open → opened"};
        QTest::newRow("canonically equivalent paste is untouched")
            << QString::fromUtf8("caf\u00e9 au lait tonight") << QString::fromUtf8("cafe\u0301 au lait tonight")
            << none;

        // Differences of case and end punctuation alone give nothing.
        QTest::newRow("case and end punctuation are not seen") << "hello world" << "Hello World!" << none;
        QTest::newRow("a change of case only") << "I bought an iphone today" << "I bought an iPhone today" << none;
        // The paste found whole inside typed text, with a full stop added after it, is no
        // correction.
        QTest::newRow("verbatim among typed text") << "we ship on friday at noon\n"
                                                   << "Note: we ship on friday at noon. Thanks!" << none;
        QTest::newRow("insertion only") << "we ship on friday" << "we ship next week on friday" << none;
        QTest::newRow("deletion only") << "we ship on friday next week" << "we ship on friday" << none;
        // A run of four replaced words is dropped, whether the replacement has four words or one
        // (next row).
        QTest::newRow("four words replaced")
            << "alpha bravo charlie delta echo foxtrot golf hotel india juliet"
            << "alpha one two three four foxtrot golf hotel india juliet" << none;
        QTest::newRow("four words by one") << "alpha bravo charlie delta echo foxtrot golf hotel india juliet"
                                           << "alpha one foxtrot golf hotel india juliet" << none;
        QTest::newRow("fewer than half the words match")
            << "the quick brown fox jumps over the lazy dog" << "a completely different sentence about the weather" << none;
        // Two of four words match, and exactly half still passes, so the changed pair is reported.
        QTest::newRow("exactly half the words match") << "one two three four" << "one two five six" << QStringList {"three four → five six"};
        QTest::newRow("empty paste") << "" << "some text here" << none;
        QTest::newRow("empty field") << "some text here" << "" << none;
        QTest::newRow("white space only") << " \n\t " << "some text here" << none;

        const QStringList words400 = numberedWords(400);
        const QStringList words401 = numberedWords(401);
        // 400 pasted words is still within the bound, and the change at w200 is found; at 401
        // (next row) nothing is reported.
        QTest::newRow("400 pasted words") << words400.join(' ') << withWordReplaced(words400, 200, "changed")
                                          << QStringList {"w200 → changed"};
        QTest::newRow("401 pasted words") << words401.join(' ') << withWordReplaced(words401, 200, "changed") << none;
        const QStringList words800 = numberedWords(800);
        // A ten-word paste, w0 … w9, found at the start of a long field; 800 field words pass and
        // 801 do not.
        const QString paste = words800.mid(0, 10).join(' ');
        QTest::newRow("800 words in the field")
            << paste << withWordReplaced(words800, 5, "changed") << QStringList {"w5 → changed"};
        QTest::newRow("801 words in the field")
            << paste << withWordReplaced(numberedWords(801), 5, "changed") << none;

        // Few words, but huge ones: the bound in characters holds first.
        const QString edited = QStringLiteral("alpha bravo charly delta ");
        // Builds a field of exactly size characters: the edited words, then one huge run of 'a'
        // filling the rest.
        const auto padded = [&](qsizetype size) { return edited + QString(size - edited.size(), QLatin1Char('a')); };
        QTest::newRow("field at the character bound")
            << "alpha bravo charlie delta" << padded(PasteEditDiffer::maxObservedCharacters)
            << QStringList {"charlie → charly"};
        QTest::newRow("field over the character bound")
            << "alpha bravo charlie delta" << padded(PasteEditDiffer::maxObservedCharacters + 1) << none;
        // The paste prefix plus maxPastedCharacters of 'a' is past the paste bound, so even the
        // charlie → charly edit is not reported.
        QTest::newRow("paste over the character bound")
            << "alpha bravo charlie delta " + QString(PasteEditDiffer::maxPastedCharacters, QLatin1Char('a'))
            << edited << none;
    }
    void corrections()
    {
        QFETCH(QString, pasted);
        QFETCH(QString, observed);
        QFETCH(QStringList, expected);
        QCOMPARE(rendered(PasteEditDiffer::corrections(pasted, observed)), expected);
    }
};

QTEST_GUILESS_MAIN(PasteEditDifferTest)
#include "PasteEditDifferTest.moc"
