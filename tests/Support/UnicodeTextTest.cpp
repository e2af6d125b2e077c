/*
 * Tests IcuRegex, which compiles a pattern with optional case-insensitivity and then answers
 * contains, replaceAll, replacing with a callback, and allMatches with group offsets, along with
 * UnicodeText's lowercasing, trimming, word splitting, grapheme counting and character classes. A
 * phrase passed through escaped and wrapped in word boundaries is expected to match as plain text,
 * whole words only.
 */
#include "Support/IcuRegex.h"
#include "Support/UnicodeText.h"

#include <QtTest>

using namespace murvane;

class UnicodeTextTest : public QObject {
    Q_OBJECT

private slots:
    void escapedPhraseMatchesLiterally_data();
    void escapedPhraseMatchesLiterally();
    void replacementIsLiteral();
    void transformMayDeclineAndSeesGroups();
    void invalidPatternDoesNotCompile();
    void textRules();
};

void UnicodeTextTest::escapedPhraseMatchesLiterally_data()
{
    QTest::addColumn<QString>("phrase");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("matches");
    QTest::newRow("dot is literal") << "a.b" << "axb" << false;
    QTest::newRow("dot matches itself") << "a.b" << "say a.b now" << true;
    QTest::newRow("brackets and dollar") << "[x]$(y)" << "q[x]$(y)r" << true;
    // In C++ the phrase is a\Eb. The escaping must keep that backslash-E from ending a quoted
    // stretch, so the pattern still matches it literally.
    QTest::newRow("backslash-E cannot end a quote") << "a\\Eb" << "a\\Eb" << true;
    QTest::newRow("case-insensitive accents") << "café" << "CAFÉ au lait" << true;
    QTest::newRow("not inside a word") << "ai" << "said" << false;
    QTest::newRow("Devanagari marks stay inside the word") << "नम" << "नमस्ते" << false;
    QTest::newRow("Devanagari whole word") << "नमस्ते" << "कहो नमस्ते जी" << true;
    // The trailing \b after "." needs a word character right after the dot. In "Ltd. and" a space
    // follows, so there is no match.
    QTest::newRow("trailing dot needs a word after it") << "ltd." << "Acme Ltd. and" << false;
}

void UnicodeTextTest::escapedPhraseMatchesLiterally()
{
    QFETCH(QString, phrase);
    QFETCH(QString, text);
    QFETCH(bool, matches);
    // Each phrase is escaped first and then wrapped in \b on both sides, so it matches only where
    // it stands as a whole word.
    const auto regex = IcuRegex::compile(QStringLiteral("\\b") + IcuRegex::escaped(phrase) + QStringLiteral("\\b"),
                                         IcuRegex::Option::caseInsensitive);
    QVERIFY(regex);
    QCOMPARE(regex->contains(text), matches);
}

void UnicodeTextTest::replacementIsLiteral()
{
    const auto regex = IcuRegex::compile(QStringLiteral("\\bteh\\b"), IcuRegex::Option::caseInsensitive);
    QVERIFY(regex);
    // The replacement "$1 \0" goes in as written, with no group substitution, both for "Teh" and
    // for "teh".
    QCOMPARE(regex->replaceAll(QStringLiteral("Teh cat saw teh dog"), QStringLiteral("$1 \\0")),
             QStringLiteral("$1 \\0 cat saw $1 \\0 dog"));
    QCOMPARE(regex->replaceAll(QStringLiteral("nothing here"), QStringLiteral("x")), QStringLiteral("nothing here"));
}

void UnicodeTextTest::transformMayDeclineAndSeesGroups()
{
    const auto regex = IcuRegex::compile(QStringLiteral("(\\w+) dot (com)?(org)?"));
    QVERIFY(regex);
    // Returning no value keeps the match's original text. "the dot com" stays as it was, while
    // "example dot org" becomes "example" + "." + "" + "org".
    const QString out = regex->replacing(QStringLiteral("the dot com, example dot org"), [](const IcuRegex::Match &m) {
        if (m.group(1) == QLatin1String("the"))
            return std::optional<QString>();
        // A group that did not take part reads as empty.
        return std::optional<QString>(m.group(1) + QLatin1Char('.') + m.group(2) + m.group(3));
    });
    QCOMPARE(out, QStringLiteral("the dot com, example.org"));
    const auto all = regex->allMatches(QStringLiteral("a dot com b dot org"));
    QCOMPARE(all.size(), 2);
    // In "a dot com b dot org" the second match, "b dot org", starts at index 10. Its group 2,
    // "com", took no part in that match, so it starts at -1.
    QCOMPARE(all[1].groupStarts[2], qsizetype(-1));
    QCOMPARE(all[1].start, qsizetype(10));
}

void UnicodeTextTest::invalidPatternDoesNotCompile()
{
    QVERIFY(!IcuRegex::compile(QStringLiteral("(unclosed")));
}

void UnicodeTextTest::textRules()
{
    // Lowercasing uses full mappings. İ becomes i followed by a combining dot above, and ẞ becomes
    // ß.
    QCOMPARE(UnicodeText::lowercased(QStringLiteral("ÉCOLE İ ẞ")), QStringLiteral("école i̇ ß"));
    // The no-break space, the tab and U+2028 all count as blanks to trim. A text that is only
    // blanks trims to an empty string.
    QCOMPARE(UnicodeText::trimmed(QStringLiteral("\u00a0\t hi there\n\u2028")), QStringLiteral("hi there"));
    QCOMPARE(UnicodeText::trimmed(QStringLiteral(" \n ")), QString());
    QCOMPARE(UnicodeText::words(QStringLiteral("  a\u00a0b\n\nc 😀 ")),
             (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("😀")}));
    // The e with its combining acute is one grapheme, and the joined family emoji is one. The
    // Devanagari word is expected to count as three.
    QCOMPARE(UnicodeText::graphemeCount(QStringLiteral("e\u0301👨‍👩‍👧नमस्ते")), qsizetype(1 + 1 + 3));
    QCOMPARE(UnicodeText::graphemeCount(QString()), qsizetype(0));
    // The vowel sign is a combining mark, yet it is expected to count as a letter.
    QVERIFY(UnicodeText::isLetter(U'ा')); // Devanagari vowel sign (a mark)
    QVERIFY(UnicodeText::isNumber(U'٣'));
    QVERIFY(!UnicodeText::isLetter(U'¿'));
    QVERIFY(UnicodeText::isWhiteSpace(U'\u0085'));
}

QTEST_GUILESS_MAIN(UnicodeTextTest)
#include "UnicodeTextTest.moc"
