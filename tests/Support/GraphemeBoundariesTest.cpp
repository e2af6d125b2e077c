// The character splitter against ICU's own character breaks: its shortcut for text whose code
// points are characters of their own must give the same boundaries, and text with combining
// sequences must still reach ICU.

#include "Support/TextWords.h"
#include "Support/UnicodeText.h"

#include <QTest>

#include <unicode/brkiter.h>

#include <memory>

using namespace murvane;

namespace {

// Reference boundaries from an ICU character break iterator with the root locale, as UTF-16
// offsets from first() (always 0) to the end: "ab" gives 0, 1, 2.
QList<qsizetype> icuBoundaries(const QString &text)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> iterator(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // This constructor aliases the QString's UTF-16 buffer read-only, without copying; the text
    // outlives the iterator's use of it within this function.
    const icu::UnicodeString input(false, reinterpret_cast<const char16_t *>(text.utf16()), int32_t(text.size()));
    iterator->setText(input);
    QList<qsizetype> result;
    for (int32_t at = iterator->first(); at != icu::BreakIterator::DONE; at = iterator->next())
        result.append(at);
    return result;
}

} // namespace

class GraphemeBoundariesTest : public QObject {
    Q_OBJECT

private slots:
    // `characters` is the expected number of user-perceived characters. Rows with only stand-alone
    // code points exercise the splitter's shortcut; the later rows need ICU.
    void sameAsIcu_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("characters");
        // Nine code units: CR LF joins into one character, while LF then CR stays two, which gives
        // 7.
        QTest::newRow("ASCII with CR LF") << QStringLiteral("ab\r\ncd\n\r") << qsizetype(7);
        QTest::newRow("Latin-1, soft hyphen, controls") << QString::fromUtf8("café\u00ad\u0001x\u0085") << qsizetype(8);
        QTest::newRow("typographic punctuation") << QString::fromUtf8("it’s “fine” — ok…") << qsizetype(17);
        QTest::newRow("CJK and a lone emoji") << QString::fromUtf8("中文 😀") << qsizetype(4);
        // Unpaired surrogates each count as a character of their own, so three code units give
        // three characters.
        QTest::newRow("lone surrogates") << QString(QList<QChar> {QChar(0xD800), u'a', QChar(0xDC00)}.constData(), 3) << qsizetype(3);
        QTest::newRow("combining accent") << QString::fromUtf8("cafe\u0301") << qsizetype(4);
        // The accent attaches to the space before it, leaving three characters.
        QTest::newRow("accent after a space") << QString::fromUtf8("a \u0301b") << qsizetype(3);
        QTest::newRow("emoji with a skin tone") << QString::fromUtf8("👍🏽!") << qsizetype(2);
        QTest::newRow("joined emoji") << QString::fromUtf8("👨‍👩‍👧") << qsizetype(1);
        QTest::newRow("flag") << QString::fromUtf8("🇺🇸🇫🇷") << qsizetype(2);
        QTest::newRow("Hangul jamo") << QString::fromUtf8("\u1100\u1161\u11a8") << qsizetype(1);
        QTest::newRow("Devanagari") << QString::fromUtf8("नमस्ते") << qsizetype(3);
        QTest::newRow("prepended sign") << QString::fromUtf8("\u0600a") << qsizetype(1);
        // Empty text has no characters.
        QTest::newRow("empty") << QString() << qsizetype(0);
    }
    void sameAsIcu()
    {
        QFETCH(QString, text);
        QFETCH(qsizetype, characters);
        const UnicodeText::GraphemeBoundaries boundaries = UnicodeText::graphemeBoundaries(text);
        // Copies the boundaries into a list so they can be compared with ICU's.
        const QList<qsizetype> ours(boundaries.begin(), boundaries.end());
        QList<qsizetype> expected = icuBoundaries(text);
        // An empty list from ICU is compared as the single boundary 0.
        if (expected.isEmpty())
            expected.append(0);
        QCOMPARE(ours, expected);
        // The count must agree with the row's expected number, as a check independent of ICU.
        QCOMPARE(UnicodeText::graphemeCount(text), characters);
    }

    // Words split on characters: a combining mark after a space belongs to the space.
    void wordsFollowCharacters()
    {
        // The space-plus-accent character separates words like a plain space does, and CR LF and
        // the no-break space also separate words, giving four one-letter words.
        QCOMPARE(TextWords::words(QString::fromUtf8("a \u0301b\r\nc\u00a0d")),
                 (QStringList {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}));
        QCOMPARE(TextWords::wordCount(QString::fromUtf8("it’s  café — ok")), qsizetype(4));
    }
};

QTEST_GUILESS_MAIN(GraphemeBoundariesTest)
#include "GraphemeBoundariesTest.moc"
