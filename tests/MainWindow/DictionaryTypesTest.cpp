/*
 * Checks the standalone helpers under the dictionary page, with no files or app state: which tabs
 * are visible, whether an add row's input is acceptable for each kind, how manual and learned
 * words merge, the message for a removed term, search folding and matching, space trimming, and
 * why words can go unused. Each helper is called directly and compared row by row with a data
 * table.
 */
#include "MainWindow/AddTermKind.h"
#include "MainWindow/DictionaryPageModel.h"
#include "MainWindow/DictionarySearch.h"
#include "MainWindow/DictionaryTab.h"
#include "MainWindow/RemovedTerm.h"
#include "MainWindow/WordEntry.h"

#include <QTest>

using namespace murvane;

class DictionaryTypesTest : public QObject {
    Q_OBJECT

private slots:
    void visibleTabs()
    {
        using enum DictionaryTab;
        // The review tab is shown only when the flag is true, and it always comes last.
        QCOMPARE(DictionaryTabs::visible(false), (QList<DictionaryTab>{words, replacements, shortcuts}));
        QCOMPARE(DictionaryTabs::visible(true), (QList<DictionaryTab>{words, replacements, shortcuts, fromEdits}));
    }

    void canAdd_data()
    {
        QTest::addColumn<AddTermKind>("kind");
        QTest::addColumn<QString>("primary");
        QTest::addColumn<QString>("secondary");
        QTest::addColumn<bool>("allowed");

        // For words the secondary text is ignored; a non-breaking space counts as blank, but a
        // line break does not, so "\n" is accepted as a word.
        QTest::newRow("word") << AddTermKind::word << "Ravindel" << "" << true;
        QTest::newRow("word of spaces and tabs") << AddTermKind::word << " \t\u00a0" << "x" << false;
        QTest::newRow("word of line breaks") << AddTermKind::word << "\n" << "" << true;
        // A replacement may have a blank written form, while a shortcut needs both a phrase and an
        // expansion.
        QTest::newRow("replacement with blank text") << AddTermKind::replacement << "scalpel" << "  " << true;
        QTest::newRow("replacement without phrase") << AddTermKind::replacement << "\t" << "Scalper" << false;
        QTest::newRow("shortcut with both") << AddTermKind::snippet << "my address" << "1 Main St" << true;
        QTest::newRow("shortcut with blank text") << AddTermKind::snippet << "my address" << " \t" << false;
        QTest::newRow("shortcut without phrase") << AddTermKind::snippet << "" << "1 Main St" << false;
    }

    void canAdd()
    {
        QFETCH(AddTermKind, kind);
        QFETCH(QString, primary);
        QFETCH(QString, secondary);
        QFETCH(bool, allowed);
        QCOMPARE(AddTermKinds::canAdd(kind, primary, secondary), allowed);
    }

    void merged_data()
    {
        QTest::addColumn<QStringList>("manual");
        QTest::addColumn<QStringList>("learned");
        QTest::addColumn<QStringList>("expected"); // learned ones marked with a trailing "*"

        QTest::newRow("learned hidden behind the user's word, any case")
            << QStringList{"Anna"} << QStringList{"anna", "Berlin"} << QStringList{"Anna", "Berlin*"};
        QTest::newRow("no de-duplication within a list")
            << QStringList{"Kafka", "kafka"} << QStringList{"Ode", "Ode"} << QStringList{"Kafka", "kafka", "Ode*", "Ode*"};
        QTest::newRow("only learned") << QStringList{} << QStringList{"Zed"} << QStringList{"Zed*"};
    }

    void merged()
    {
        QFETCH(QStringList, manual);
        QFETCH(QStringList, learned);
        QFETCH(QStringList, expected);
        QStringList got;
        for (const WordEntry &entry : WordEntry::merged(manual, learned))
            got << entry.term + (entry.isLearned ? QStringLiteral("*") : QString());
        QCOMPARE(got, expected);
    }

    void removedMessageNamesTheFirstSide()
    {
        // Each message quotes the first side only, never the replacement or expansion text.
        QCOMPARE(RemovedTerm::replacement({"scalpel", "Scalper"}).message(), QStringLiteral("Removed “scalpel”."));
        QCOMPARE(RemovedTerm::shortcut({"my address", "1 Main St"}).message(), QStringLiteral("Removed “my address”."));
        QCOMPARE(RemovedTerm::word("McAllister", false, {}).message(), QStringLiteral("Removed “McAllister”."));
    }

    void search_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("found");

        QTest::newRow("accent in the text") << "Café Noir" << "cafe" << true;
        QTest::newRow("accent in the query") << "Resume" << "RÉSUMÉ" << true;
        QTest::newRow("case") << "McAllister" << "mcall" << true;
        // "Straße" matching "STRASSE" needs full case folding, where ß becomes "ss", and not just
        // lowercasing.
        QTest::newRow("German sharp s") << "Straße" << "STRASSE" << true;
        QTest::newRow("anywhere") << "Glimmerloft" << "merl" << true;
        QTest::newRow("not there") << "Glimmerloft" << "loft2" << false;
        // Matching is a substring search on the folded forms, so a later word in a Devanagari
        // phrase is found.
        QTest::newRow("Devanagari") << "नमस्ते दुनिया" << "दुनिया" << true;
    }

    void search()
    {
        QFETCH(QString, text);
        QFETCH(QString, query);
        QFETCH(bool, found);
        // Both text and query go through folded before matches, the same way the page compares
        // them.
        QCOMPARE(DictionarySearch::matches(DictionarySearch::folded(text), DictionarySearch::folded(query)), found);
    }

    void trimSpacesKeepsLineBreaks()
    {
        // Unicode spaces such as the em space are trimmed along with ordinary spaces and tabs.
        QCOMPARE(DictionarySearch::trimSpaces(" \t cafe \u2003"), QStringLiteral("cafe"));
        // Line breaks at either end are kept; only the trailing space goes.
        QCOMPARE(DictionarySearch::trimSpaces("\ncafe\n "), QStringLiteral("\ncafe\n"));
    }

    void wordsUnused_data()
    {
        QTest::addColumn<bool>("cleanupOff");
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("modeHindi");
        QTest::addColumn<QString>("reason");

        QTest::newRow("applied") << false << "auto" << false << "";
        // Clean-up being off is reported even when Hindi would also apply.
        QTest::newRow("clean-up off wins over Hindi") << true << "hi" << true << "cleanupOff";
        // Hindi is the reason when dictation is "hi", or when it is "auto" with Hindi mode on; an
        // explicit English or other language ignores the mode.
        QTest::newRow("auto with Hindi mode") << false << "auto" << true << "hindi";
        QTest::newRow("Hindi dictation") << false << "hi" << false << "hindi";
        QTest::newRow("English with Hindi mode") << false << "en" << true << "";
        QTest::newRow("another language") << false << "de" << true << "";
    }

    void wordsUnused()
    {
        QFETCH(bool, cleanupOff);
        QFETCH(QString, language);
        QFETCH(bool, modeHindi);
        QFETCH(QString, reason);
        const auto got = DictionaryPageModel::wordsUnusedFor(cleanupOff, language, modeHindi);
        // No reason maps to an empty name, which the "applied" rows expect.
        const QString name = !got ? QString()
            : *got == DictionaryPageModel::WordsUnused::cleanupOff ? QStringLiteral("cleanupOff")
                                                                   : QStringLiteral("hindi");
        QCOMPARE(name, reason);
    }
};

QTEST_GUILESS_MAIN(DictionaryTypesTest)
#include "DictionaryTypesTest.moc"
