/*
 * Tests KeytermBuilder's four functions, each as a pure call on string lists. build trims terms,
 * drops blanks and lowercase duplicates keeping the first form, and stops after a given number of
 * kept terms. combined puts manual terms before learned ones, cuts the learned list to its cap
 * before removing duplicates, and fills at most 80 places. fitted drops terms over a length, then
 * over a count and a token budget, longest first, keeps the original order, and reports how many
 * it dropped. estimatedTokens supplies the token count fitted budgets against.
 */
#include "Transcription/KeytermBuilder.h"

#include <QTest>

using namespace murvane;

namespace {

// Builds prefix followed by 0 up to count − 1; numbered("t", 3) is t0, t1, t2.
QStringList numbered(const QString &prefix, int count)
{
    QStringList terms;
    for (int i = 0; i < count; ++i)
        terms.append(prefix + QString::number(i));
    return terms;
}

} // namespace

class KeytermBuilderTest : public QObject {
    Q_OBJECT

private slots:
    void build_data()
    {
        QTest::addColumn<QStringList>("terms");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("trimmed, first form wins, blanks skipped")
            << QStringList{"  Kubernetes \n", "kubernetes", "", "  ", "Murvane"} << 50
            << QStringList{"Kubernetes", "Murvane"};
        QTest::newRow("empty input") << QStringList{} << 50 << QStringList{};
        // Duplicates are decided on full Unicode lowercase forms, so "STRASSE" and "strasse" are
        // one term, as are "ÉCOLE" and "école", and "İstanbul" and "i̇stanbul". Each time the
        // first spelling is the one kept.
        QTest::newRow("full Unicode lower-casing decides duplicates")
            << QStringList{"STRASSE", "strasse", "ÉCOLE", "école", "İstanbul", "i̇stanbul"} << 50
            << QStringList{"STRASSE", "ÉCOLE", "İstanbul"};
        // "A" and " a " are duplicates of "a", so they take no place. The limit of 2 is reached at
        // "b", and "c" is cut.
        QTest::newRow("limit counts kept terms, not inputs")
            << QStringList{"a", "A", " a ", "b", "c"} << 2 << QStringList{"a", "b"};
        QTest::newRow("60 distinct terms, limit 50") << numbered("t", 60) << 50 << numbered("t", 50);
    }

    void build()
    {
        QFETCH(QStringList, terms);
        QFETCH(int, limit);
        QFETCH(QStringList, expected);
        QCOMPARE(KeytermBuilder::build(terms, limit), expected);
    }

    void combined_data()
    {
        QTest::addColumn<QStringList>("manual");
        QTest::addColumn<QStringList>("learned");
        QTest::addColumn<int>("cap");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("manual first, learned cut to the cap")
            << QStringList{"Acme"} << numbered("l", 40) << 30 << QStringList{"Acme"} + numbered("l", 30);
        // With a cap of 30 the manual terms still fill all 80 places, and no learned term gets in.
        QTest::newRow("90 manual terms fill the 80 places")
            << numbered("m", 90) << numbered("l", 5) << 30 << numbered("m", 80);
        QTest::newRow("manual wins over a learned twin")
            << QStringList{"acme"} << QStringList{"ACME", "Zed"} << 30 << QStringList{"acme", "Zed"};
        // Learned terms past the cap never count, even where duplicates leave room.
        QTest::newRow("cap applies before de-duplication")
            << QStringList{} << QStringList{"x", "X", "y"} << 2 << QStringList{"x"};
    }

    void combined()
    {
        QFETCH(QStringList, manual);
        QFETCH(QStringList, learned);
        QFETCH(int, cap);
        QFETCH(QStringList, expected);
        QCOMPARE(KeytermBuilder::combined(manual, learned, cap), expected);
    }

    void fitted_data()
    {
        QTest::addColumn<QStringList>("terms");
        QTest::addColumn<qsizetype>("maxTerms");
        QTest::addColumn<qsizetype>("maxLength");
        QTest::addColumn<qsizetype>("maxTokens");
        QTest::addColumn<QStringList>("kept");

        QTest::newRow("no limits: trimmed, blanks left out")
            << QStringList{" a ", "", "  ", "b"} << qsizetype(0) << qsizetype(0) << qsizetype(0) << QStringList{"a", "b"};
        // Each 😀 is two UTF-16 units but one code point, so "😀😀😀😀" is 4 long and fits the limit;
        // "abcde" is 5 and goes.
        QTest::newRow("over the length limit, counted in code points")
            << QStringList{"abcd", "abcde", "😀😀😀😀", "ab"} << qsizetype(0) << qsizetype(4)
            << qsizetype(0) << QStringList{"abcd", "😀😀😀😀", "ab"};
        // With a limit of 3, "dddd" goes first as the longest. Of "ccc" and "eee", the later one,
        // "eee", goes next.
        QTest::newRow("too many: the longest go, the later of equals first, order kept")
            << QStringList{"ccc", "a", "dddd", "bb", "eee"} << qsizetype(3) << qsizetype(0) << qsizetype(0)
            << QStringList{"ccc", "a", "bb"};
        // The estimates are "one" 1, "two words" 1 + 2 = 3, and "abcdefghijklm" 4, for 8 in all.
        // Dropping the longest leaves 4, which fits the budget.
        QTest::newRow("over the token budget: the longest go")
            << QStringList{"one", "two words", "abcdefghijklm"} << qsizetype(0) << qsizetype(0) << qsizetype(4)
            << QStringList{"one", "two words"};
        // "toolongterm" is over 5 long and goes first. Then, to get down to 2 terms, "zzz" goes as
        // the longest.
        QTest::newRow("length first, then count")
            << QStringList{"toolongterm", "x", "yy", "zzz"} << qsizetype(2) << qsizetype(5) << qsizetype(0)
            << QStringList{"x", "yy"};
    }

    void fitted()
    {
        QFETCH(QStringList, terms);
        QFETCH(qsizetype, maxTerms);
        QFETCH(qsizetype, maxLength);
        QFETCH(qsizetype, maxTokens);
        QFETCH(QStringList, kept);

        const KeytermBuilder::Fitted result = KeytermBuilder::fitted(terms, {maxTerms, maxLength, maxTokens});
        QCOMPARE(result.terms, kept);
        qsizetype nonBlank = 0;
        for (const QString &term : terms)
            nonBlank += term.trimmed().isEmpty() ? 0 : 1;
        // dropped counts every input that is not blank and was not kept.
        QCOMPARE(result.dropped, nonBlank - kept.size());
    }

    void estimatedTokens()
    {
        QCOMPARE(KeytermBuilder::estimatedTokens(QStringLiteral("a")), qsizetype(1));
        QCOMPARE(KeytermBuilder::estimatedTokens(QStringLiteral("abcd")), qsizetype(1));
        QCOMPARE(KeytermBuilder::estimatedTokens(QStringLiteral("abcde")), qsizetype(2));
        // Each word counts its length divided by 4, rounded up: New 1, York 1, Cityscape 3, for 5
        // in all. The double space adds nothing.
        QCOMPARE(KeytermBuilder::estimatedTokens(QStringLiteral("New  York Cityscape")), qsizetype(5));
    }
};

QTEST_GUILESS_MAIN(KeytermBuilderTest)
#include "KeytermBuilderTest.moc"
