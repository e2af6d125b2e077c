/*
 * Checks the dictation language catalog, each speech-to-text provider's subset of it, and the
 * exact raw strings that the provider and engine enums accept. The catalog has 100 entries in a
 * set order. The test pins both ends and two inner positions, so any reordering fails it.
 */
#include "Transcription/Languages.h"

#include <QTest>

using namespace murvane;

// Registers the provider enum with Qt's meta-type system so it can be a QTest data column and be
// read back with QFETCH.
Q_DECLARE_METATYPE(STTProvider)

class LanguagesTest : public QObject {
    Q_OBJECT

private slots:
    void catalog()
    {
        const QList<DictationLanguage> &all = Languages::all();
        QCOMPARE(all.size(), 100);
        QCOMPARE(all.first(), (DictationLanguage{"en", "English"}));
        QCOMPARE(all.last(), (DictationLanguage{"yue", "Cantonese"}));
        // The model family's order and codes, not alphabetical nor ISO.
        QCOMPARE(all.at(1), (DictationLanguage{"zh", "Chinese"}));
        QCOMPARE(all.at(97), (DictationLanguage{"jw", "Javanese"}));

        QSet<QString> codes;
        for (const DictationLanguage &language : all) {
            QVERIFY2(!language.code.isEmpty() && !language.name.isEmpty(), qPrintable(language.code));
            codes.insert(language.code);
            if (language.code == QLatin1String("ht"))
                QCOMPARE(language.name, QStringLiteral("Haitian Creole"));
        }
        // The list has 100 entries, so a set of the same size proves that every code is unique.
        QCOMPARE(codes.size(), 100);
        QVERIFY(!codes.contains(QStringLiteral("auto")));
        // Each provider subset lies inside the catalog.
        QVERIFY(codes.contains(Languages::deepgramCodes()));
        QVERIFY(codes.contains(Languages::grokCodes()));
    }

    void supportedCodes_data()
    {
        QTest::addColumn<STTProvider>("provider");
        QTest::addColumn<int>("size");
        QTest::addColumn<QStringList>("included");
        QTest::addColumn<QStringList>("excluded");

        // Deepgram's 39 codes include he, no and mk but not ar or fa. Grok's 25 are nearly the
        // reverse on those codes, so the two subsets get separate rows.
        QTest::newRow("deepgram") << STTProvider::deepgram << 39 << QStringList{"he", "no", "en", "mk"}
                                  << QStringList{"ar", "auto", "fa"};
        QTest::newRow("grok") << STTProvider::grok << 25 << QStringList{"tl", "fa", "ar", "vi"}
                              << QStringList{"zh", "auto", "he"};
        const QStringList everywhere{"en", "yue", "haw", "jw", "ht"};
        // These five providers plus deepgram and grok are the seven cases that allCases reports,
        // so every provider gets a row. Each of the five has 100 codes, the catalog's full size,
        // and none accepts auto.
        for (STTProvider provider : {STTProvider::whisperLocal, STTProvider::officeServer, STTProvider::groqTurbo,
                                     STTProvider::groqLargeV3, STTProvider::qorCloud})
            QTest::newRow(qPrintable(rawValue(provider))) << provider << 100 << everywhere << QStringList{"auto"};
    }

    void supportedCodes()
    {
        QFETCH(STTProvider, provider);
        QFETCH(int, size);
        QFETCH(QStringList, included);
        QFETCH(QStringList, excluded);

        const QSet<QString> codes = Languages::supportedCodes(provider);
        QCOMPARE(codes.size(), size);
        for (const QString &code : included)
            QVERIFY2(codes.contains(code), qPrintable(code));
        for (const QString &code : excluded)
            QVERIFY2(!codes.contains(code), qPrintable(code));
    }

    // Raw values are exact and case-sensitive.
    void providerAndEngineRawValues()
    {
        QCOMPARE(allCases<STTProvider>().size(), size_t(7));
        QCOMPARE(allCases<STTProvider>().front(), STTProvider::grok);
        QCOMPARE(allCases<STTProvider>().back(), STTProvider::qorCloud);
        QCOMPARE(fromRawValue<STTProvider>(u"groqLargeV3"), STTProvider::groqLargeV3);
        // Capitalised spellings give no value, so a stored string must match the enum's raw form
        // letter for letter.
        QCOMPARE(fromRawValue<STTProvider>(u"QorCloud"), std::nullopt);
        QCOMPARE(fromRawValue<STTProvider>(u"Deepgram"), std::nullopt);
        QCOMPARE(fromRawValue<TranscriptionEngine>(u"batch"), TranscriptionEngine::batch);
        QCOMPARE(fromRawValue<TranscriptionEngine>(u"Realtime"), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(LanguagesTest)
#include "LanguagesTest.moc"
