/*
 * Tests VocabularyExtractor in two parts. isIntrinsicallyDomain judges a single token by its
 * shape: an inner capital, a letter mixed with a digit, or all capitals. extract scans history
 * texts given newest first and returns the terms seen often enough, in the spelling of the newest
 * occurrence. The extract rows fix how tokens are cut from the text and which occurrences count as
 * evidence. They also fix the roles of the minimum count and the limit, and how ties are ordered.
 * A helper builds history entries with fresh ids and the current time, so only the texts and their
 * order matter.
 */
#include "Learning/VocabularyExtractor.h"

#include <QTest>

using namespace murvane;

namespace {

// Newest first, as the history store keeps them.
QList<HistoryEntry> history(const QStringList &texts)
{
    // The first text is the newest entry; the fields other than the text are filled so that they
    // play no part.
    QList<HistoryEntry> entries;
    for (const QString &text : texts)
        entries.append(HistoryEntry {QUuid::createUuid(), text, QDateTime::currentDateTimeUtc(), std::nullopt, std::nullopt});
    return entries;
}

} // namespace

class VocabularyExtractorTest : public QObject {
    Q_OBJECT

private slots:
    void isIntrinsicallyDomain_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("domain");
        QTest::newRow("inner capital") << "iPhone" << true;
        QTest::newRow("camel case") << "GitHub" << true;
        QTest::newRow("letter and digit") << "k8s" << true;
        QTest::newRow("acronym with digit") << "GPT4" << true;
        QTest::newRow("all capitals") << "API" << true;
        QTest::newRow("capital only first") << "Kubernetes" << false;
        QTest::newRow("lower case") << "hello" << false;
        QTest::newRow("digits only") << "1234" << false;
        // A Devanagari digit counts as a digit, so letter and digit make it a term.
        QTest::newRow("Devanagari digit") << QString::fromUtf8("v१") << true;
        // ½ counts as a digit in the same way.
        QTest::newRow("vulgar fraction") << QString::fromUtf8("x½") << true;
        QTest::newRow("capital beyond ASCII") << QString::fromUtf8("aÉ") << true;
        QTest::newRow("title-case digraph") << QString::fromUtf8("aǅ") << false; // neither its upper nor its lower case
        // The capital with a combining accent still counts as a capital after a lower-case letter.
        QTest::newRow("capital I with a combining accent") << QString::fromUtf8("aI\u0301") << true;
        // A script without case has no capital to mark a term.
        QTest::newRow("uncased letters") << QString::fromUtf8("नमस्ते") << false;
        QTest::newRow("hyphen only") << "---" << false;
    }
    void isIntrinsicallyDomain()
    {
        QFETCH(QString, token);
        QFETCH(bool, domain);
        QCOMPARE(VocabularyExtractor::isIntrinsicallyDomain(token), domain);
    }

    void extract_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QStringList>("expected");
        const QStringList none;

        QTest::newRow("capitalised mid-dictation")
            << QStringList {"we run Kubernetes here", "I like Kubernetes", "so Kubernetes again"} << none << 100
            << QStringList {"Kubernetes"};
        // A capital on a text's first word may be sentence case only, so it is no evidence.
        QTest::newRow("capitalised only at the start is no evidence")
            << QStringList {"Kubernetes is nice", "Kubernetes runs", "Kubernetes again"} << none << 100 << none;
        QTest::newRow("after a full stop counts")
            << QStringList {"fine. Kubernetes runs", "kubernetes runs", "kubernetes again"} << none << 100
            << QStringList {"Kubernetes"};
        // A shape-based term is evidence even as the first word.
        QTest::newRow("inner capital at the start")
            << QStringList {"iPhone is here", "iPhone again", "iPhone now"} << none << 100 << QStringList {"iPhone"};
        QTest::newRow("letter and digit in lower case")
            << QStringList {"deploy k8s", "k8s now", "the k8s way"} << none << 100 << QStringList {"k8s"};
        QTest::newRow("digits only") << QStringList {"in 2024", "in 2024", "in 2024"} << none << 100 << none;
        // Two occurrences fall short of the minimum of 3.
        QTest::newRow("seen twice capitalised") << QStringList {"hi Grafana", "hi Grafana"} << none << 100 << none;
        QTest::newRow("twice capitalised and once lower: newest spelling")
            << QStringList {"my grafana", "hi Grafana", "hi Grafana"} << none << 100 << QStringList {"grafana"};
        QTest::newRow("punctuation around a token is stripped")
            << QStringList {"use API, please", "the (API) works", "API"} << none << 100 << QStringList {"API"};
        QTest::newRow("trailing comma and full stop") << QStringList {"GPT-4, yes", "GPT-4", "use GPT-4."} << none << 100
                                                      << QStringList {"GPT-4"};
        // The full stop and brackets are stripped, but hyphens at the ends stay part of the token.
        QTest::newRow("hyphens at the ends stay") << QStringList {"see -GPT-4-.", "(-GPT-4-)", "-GPT-4-"} << none << 100
                                                  << QStringList {"-GPT-4-"};
        QTest::newRow("two characters are never counted") << QStringList {"an Ab", "an Ab", "an Ab"} << none << 100 << none;
        // The combining mark is not counted as a character: Ab with an accent is two characters
        // and never counted, while the next row's three-character form is.
        QTest::newRow("two characters with a combining mark")
            << QStringList {QString::fromUtf8("ok Ab\u0301"), QString::fromUtf8("ok Ab\u0301"), QString::fromUtf8("ok Ab\u0301")}
            << none << 100 << none;
        QTest::newRow("three characters with a combining mark")
            << QStringList {QString::fromUtf8("ok Ab\u0301c"), QString::fromUtf8("ok Ab\u0301c"), QString::fromUtf8("ok Ab\u0301c")}
            << none << 100 << QStringList {QString::fromUtf8("Ab\u0301c")};
        // Known terms are matched in any case, so Grafana is already known.
        QTest::newRow("known in any case") << QStringList {"hi Grafana", "hi Grafana", "hi Grafana"}
                                           << QStringList {"GRAFANA"} << 100 << none;
        QTest::newRow("common words, capitalised") << QStringList {"so The Maybe", "so The Maybe", "so The Maybe"}
                                                   << none << 100 << none;
        QTest::newRow("ties keep the newest first")
            << QStringList {"hi Zed Loki", "hi Zed Loki", "hi Zed Loki Tempo", "hi Tempo Tempo Tempo"} << none << 100
            << QStringList {"Tempo", "Zed", "Loki"};
        QTest::newRow("the limit keeps the most frequent")
            << QStringList {"x Aaa Bbb Ccc Ddd Eee", "x Bbb Ccc Ddd Eee", "x Ccc Ddd Eee Aaa Bbb", "x Ddd Eee Aaa Bbb Ccc",
                            "x Eee Ddd"}
            << none << 3 << QStringList {"Ddd", "Eee", "Bbb"};
        QTest::newRow("a limit of 0") << QStringList {"hi Zed", "hi Zed", "hi Zed"} << none << 0 << none;
        QTest::newRow("line breaks, tabs and no-break spaces separate")
            << QStringList {"a\nGrafana\tb", QString::fromUtf8("x\u2028Grafana"), QString::fromUtf8("x\u00a0Grafana")}
            << none << 100 << QStringList {"Grafana"};
        QTest::newRow("empty history") << QStringList() << none << 100 << none;
        // "the" reaches the count but is a common word; the other words are seen once each.
        QTest::newRow("common words only") << QStringList {"the cat sat", "the dog ran", "the bird flew"} << none << 100
                                           << none;
    }
    void extract()
    {
        QFETCH(QStringList, texts);
        QFETCH(QStringList, existing);
        QFETCH(int, limit);
        QFETCH(QStringList, expected);
        const QSet<QString> known(existing.cbegin(), existing.cend());
        // The minimum count here is 3 for every row.
        QCOMPARE(VocabularyExtractor::extract(history(texts), known, 3, limit), expected);
    }

    void minimumCountIsTheCallers()
    {
        const QList<HistoryEntry> twice = history({"hi Grafana", "hi Grafana"});
        // The minimum count comes from the caller: at 2 the twice-seen Grafana is returned, at 3
        // it is not.
        QCOMPARE(VocabularyExtractor::extract(twice, {}, 2, 100), QStringList {"Grafana"});
        QCOMPARE(VocabularyExtractor::extract(twice, {}, 3, 100), QStringList());
    }
};

QTEST_GUILESS_MAIN(VocabularyExtractorTest)
#include "VocabularyExtractorTest.moc"
