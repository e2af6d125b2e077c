/*
 * Exercises DictionaryPageModel over its four tabs (words, replacements, shortcuts and the review
 * of pending corrections) on top of JSON files that an AppStateFixture writes. Each test builds a
 * Page, which seeds the files, makes the model from the fixture's state and attaches a
 * QAbstractItemModelTester to every tab's list model, so any inconsistent model signal fails the
 * test. Cards are flattened to strings by shown() and located by rowOf(). Several tests also read
 * the files back or remake the state to check what was written. The model and testers are always
 * released before remake(), so nothing still refers to the old state.
 */
#include "App/AppState.h"
#include "Learning/CorrectionEvent.h"
#include "MainWindow/DictionaryPageModel.h"
#include "Settings/Preferences.h"
#include "testlib/AppStateFixture.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

using namespace murvane;
using namespace murvane::test;

namespace {

using enum DictionaryTab;

CorrectionEvent event(const QString &original, const QString &corrected, std::optional<QString> app,
                      CorrectionEventStatus status = CorrectionEventStatus::pending)
{
    // Each event gets a fresh random id and one fixed UTC time; the status defaults to pending.
    return {QUuid::createUuid(), original, corrected, std::move(app), QDateTime(QDate(2026, 2, 1), QTime(8, 0), Qt::UTC),
            status};
}

// A dictionary with something on every tab.
void writeSampleFiles(AppStateFixture &app)
{
    // "kestrova" here and "Kestrova" in the learned list differ only in case, so the learned one
    // is hidden; "apple" maps to an empty string, giving a replacement with a blank written form.
    app.writeFile("manual-hints.json", QJsonDocument(QJsonArray{"Ravindel", "kestrova", "Café"}).toJson());
    app.writeFile("learned-vocabulary.json", QJsonDocument(QJsonArray{"Kestrova", "Glimmerloft"}).toJson());
    app.writeFile("corrections.json", R"({"scalpel": "Scalper", "Teh": "The", "apple": ""})");
    app.writeFile("snippets.json", R"({"my address": "1 Main St, Springfield"})");
    QJsonArray events;
    // Five events: three pending (one whose original is only spaces, two with no app), one
    // autoLearned and one dismissed; only the pending three reach the review tab.
    for (const CorrectionEvent &e :
         {event("their", "there", "Notes"), event("recieve", "receive", {}, CorrectionEventStatus::autoLearned),
          event("  ", "hello", "Mail"), event("mispell", "misspell", {}),
          event("teh", "the", {}, CorrectionEventStatus::dismissed)})
        events.append(e.toJson());
    app.writeFile("correction-events.json", QJsonDocument(events).toJson());
}

// The selected tab's cards as one line each: "primary → secondary [tag] (note)".
QStringList shown(const DictionaryPageModel &page)
{
    QStringList lines;
    for (const DictionaryCard &card : page.terms()->cards()) {
        QString line = card.primary;
        // The arrow is added whenever hasSecondary is set, even for an empty secondary, which is
        // how "apple → " differs from a word card.
        if (card.hasSecondary)
            line += QStringLiteral(" → ") + card.secondary;
        if (!card.tag.isEmpty())
            line += QStringLiteral(" [%1]").arg(card.tag);
        if (!card.note.isEmpty())
            line += QStringLiteral(" (%1)").arg(card.note);
        lines << line;
    }
    return lines;
}

int rowOf(const DictionaryPageModel &page, const QString &primary)
{
    // Matching is exact and case-sensitive; -1 means no card, and callers pass the result straight
    // to remove or accept.
    const QList<DictionaryCard> &cards = page.terms()->cards();
    for (int i = 0; i < cards.size(); ++i) {
        if (cards.at(i).primary == primary)
            return i;
    }
    return -1;
}

QJsonObject fileObject(const AppStateFixture &app, const QString &name)
{
    // A file that does not parse as a JSON object gives an empty object, so its keys read as empty
    // strings.
    return QJsonDocument::fromJson(app.readFile(name)).object();
}

// The page over the sample files, with every tab's model checked as long as it lives.
struct Page {
    explicit Page(bool withSamples = true)
    {
        // Without samples no files are written, which the empty-state and file-error tests rely
        // on.
        if (withSamples)
            writeSampleFiles(app);
        model = std::make_unique<DictionaryPageModel>(app.make());
        for (DictionaryTab tab : {words, replacements, shortcuts, fromEdits})
            testers.push_back(std::make_unique<QAbstractItemModelTester>(
                model->termsOf(tab), QAbstractItemModelTester::FailureReportingMode::QtTest));
    }

    // Declared first so it is destroyed last, after the testers and the model that read its state.
    AppStateFixture app;
    std::unique_ptr<DictionaryPageModel> model;
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
};

} // namespace

class DictionaryPageModelTest : public QObject {
    Q_OBJECT

private slots:
    void tabContents_data()
    {
        QTest::addColumn<DictionaryTab>("tab");
        QTest::addColumn<QStringList>("cards");

        // The learned "Kestrova" is hidden behind the user's "kestrova"; "Glimmerloft" has no twin
        // and is shown after the user's words, tagged auto.
        QTest::newRow("words: the user's first, a learned one hidden behind its twin")
            << words << QStringList{"Ravindel", "kestrova", "Café", "Glimmerloft [auto]"};
        // Ordering ignores case, so "Teh" follows "scalpel" and does not sort ahead of all
        // lowercase phrases.
        QTest::newRow("replacements sorted by phrase ignoring case")
            << replacements << QStringList{"apple → ", "scalpel → Scalper", "Teh → The"};
        QTest::newRow("shortcuts") << shortcuts << QStringList{"my address → 1 Main St, Springfield"};
        QTest::newRow("review: pending only, newest first, app as note")
            << fromEdits << QStringList{"their → there (Notes)", "   → hello (Mail)", "mispell → misspell"};
    }

    void tabContents()
    {
        QFETCH(DictionaryTab, tab);
        QFETCH(QStringList, cards);
        Page page;
        // The sample files hold pending corrections, so the review tab is among the tabs.
        QCOMPARE(page.model->tabs(), DictionaryTabs::visible(true));
        page.model->setTab(tab);
        QCOMPARE(shown(*page.model), cards);
        // A tab that has cards shows no empty text.
        QVERIFY(page.model->emptyText().isEmpty());
    }

    void search_data()
    {
        QTest::addColumn<DictionaryTab>("tab");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("primaries");
        QTest::addColumn<QString>("emptyText");

        // The query " CAFE\t" is trimmed and folded for case and accents before it is compared, so
        // it finds "Café".
        QTest::newRow("accent and case ignored") << words << " CAFE\t" << QStringList{"Café"} << "";
        QTest::newRow("learned words too") << words << "loft" << QStringList{"Glimmerloft"} << "";
        QTest::newRow("only spaces shows all")
            << words << "  \t" << QStringList{"Ravindel", "kestrova", "Café", "Glimmerloft"} << "";
        // The empty text quotes the trimmed query: "  zzz " is shown as “zzz”.
        QTest::newRow("nothing matches") << words << "  zzz " << QStringList{} << "Nothing matches “zzz”.";
        // Replacements match on either side: "scalper" finds the card for "scalpel" through its
        // written form.
        QTest::newRow("a rule's written form") << replacements << "scalper" << QStringList{"scalpel"} << "";
        QTest::newRow("a rule's heard form") << replacements << "TEH" << QStringList{"Teh"} << "";
        QTest::newRow("a shortcut's expansion") << shortcuts << "springfield" << QStringList{"my address"} << "";
        QTest::newRow("a correction's corrected text") << fromEdits << "misspell" << QStringList{"mispell"} << "";
        QTest::newRow("a correction's pasted text") << fromEdits << "THEIR" << QStringList{"their"} << "";
    }

    void search()
    {
        QFETCH(DictionaryTab, tab);
        QFETCH(QString, query);
        QFETCH(QStringList, primaries);
        QFETCH(QString, emptyText);
        Page page;
        page.model->setTab(tab);
        page.model->setQuery(query);
        QStringList got;
        for (const DictionaryCard &card : page.model->terms()->cards())
            got << card.primary;
        QCOMPARE(got, primaries);
        QCOMPARE(page.model->emptyText(), emptyText);
        // The search stays when the tab changes, and applies there.
        page.model->setTab(tab == words ? shortcuts : words);
        // The query is kept across the tab change and not cleared.
        QCOMPARE(page.model->query(), query);
    }

    void emptyStates_data()
    {
        QTest::addColumn<DictionaryTab>("tab");
        QTest::addColumn<QString>("text");
        QTest::newRow("words") << words << "No words yet — add your first one above.";
        QTest::newRow("replacements") << replacements << "No replacements yet — add your first one above.";
        QTest::newRow("shortcuts") << shortcuts << "No shortcuts yet — add your first one above.";
    }

    void emptyStates()
    {
        QFETCH(DictionaryTab, tab);
        QFETCH(QString, text);
        Page page(false);
        // With no files there are no pending corrections, so the review tab is hidden; each other
        // tab shows its own empty text and still offers the add row.
        QCOMPARE(page.model->tabs(), DictionaryTabs::visible(false));
        page.model->setTab(tab);
        QCOMPARE(page.model->emptyText(), text);
        QVERIFY(page.model->hasAddRow());
    }

    void addRules_data()
    {
        QTest::addColumn<DictionaryTab>("tab");
        QTest::addColumn<QString>("primary");
        QTest::addColumn<QString>("secondary");
        QTest::addColumn<QStringList>("cards");

        // The word is trimmed and put first, and the secondary text is ignored for words.
        QTest::newRow("a new word goes first, trimmed")
            << words << " Zorbek \n" << "ignored"
            << QStringList{"Zorbek", "Ravindel", "kestrova", "Café", "Glimmerloft [auto]"};
        QTest::newRow("a word stored in another case changes nothing")
            << words << "RAVINDEL" << "" << QStringList{"Ravindel", "kestrova", "Café", "Glimmerloft [auto]"};
        QTest::newRow("a learned word added by the user loses its tag")
            << words << "Glimmerloft" << "" << QStringList{"Glimmerloft", "Ravindel", "kestrova", "Café"};
        QTest::newRow("a replacement with a blank written form")
            << replacements << "um" << "  " << QStringList{"apple → ", "scalpel → Scalper", "Teh → The", "um → "};
        QTest::newRow("the same phrase replaces the rule")
            << replacements << "Teh" << "THE" << QStringList{"apple → ", "scalpel → Scalper", "Teh → THE"};
        QTest::newRow("a phrase differing in case is a second rule")
            << replacements << "teh" << "the"
            << QStringList{"apple → ", "scalpel → Scalper", "Teh → The", "teh → the"};
        QTest::newRow("a shortcut in sorted place")
            << shortcuts << "brb" << "be right back"
            << QStringList{"brb → be right back", "my address → 1 Main St, Springfield"};
    }

    void addRules()
    {
        QFETCH(DictionaryTab, tab);
        QFETCH(QString, primary);
        QFETCH(QString, secondary);
        QFETCH(QStringList, cards);
        Page page;
        page.model->setTab(tab);
        QVERIFY(page.model->canAdd(primary, secondary));
        QVERIFY(page.model->add(primary, secondary));
        QCOMPARE(shown(*page.model), cards);
        // What the page shows is what the file holds, after a restart too.
        page.model.reset();
        page.testers.clear();
        page.app.remake();
        DictionaryPageModel again(*page.app.state);
        again.setTab(tab);
        QCOMPARE(shown(again), cards);
    }

    void refusedAddsChangeNothing_data()
    {
        QTest::addColumn<DictionaryTab>("tab");
        QTest::addColumn<QString>("primary");
        QTest::addColumn<QString>("secondary");
        QTest::newRow("blank word") << words << " \t " << "";
        QTest::newRow("blank heard phrase") << replacements << "\t" << "The";
        QTest::newRow("shortcut without expansion") << shortcuts << "brb" << " ";
        // The review tab has no add row, so any add there is refused.
        QTest::newRow("no add row") << fromEdits << "their" << "there";
    }

    void refusedAddsChangeNothing()
    {
        QFETCH(DictionaryTab, tab);
        QFETCH(QString, primary);
        QFETCH(QString, secondary);
        Page page;
        page.model->setTab(tab);
        const QStringList before = shown(*page.model);
        QVERIFY(!page.model->canAdd(primary, secondary));
        QVERIFY(!page.model->add(primary, secondary));
        QCOMPARE(shown(*page.model), before);
    }

    void removeAndUndo_data()
    {
        QTest::addColumn<DictionaryTab>("tab");
        QTest::addColumn<QString>("primary");
        QTest::addColumn<QStringList>("afterRemoval");
        QTest::addColumn<QString>("message");

        // Removing the user's "kestrova" uncovers the learned "Kestrova" it was hiding, now listed
        // with its tag after the user's words.
        QTest::newRow("the user's word, not first")
            << words << "kestrova" << QStringList{"Ravindel", "Café", "Kestrova [auto]", "Glimmerloft [auto]"}
            << "Removed “kestrova”.";
        QTest::newRow("a learned word") << words << "Glimmerloft" << QStringList{"Ravindel", "kestrova", "Café"}
                                        << "Removed “Glimmerloft”.";
        QTest::newRow("a replacement") << replacements << "scalpel" << QStringList{"apple → ", "Teh → The"}
                                       << "Removed “scalpel”.";
        QTest::newRow("a shortcut") << shortcuts << "my address" << QStringList{} << "Removed “my address”.";
    }

    void removeAndUndo()
    {
        QFETCH(DictionaryTab, tab);
        QFETCH(QString, primary);
        QFETCH(QStringList, afterRemoval);
        QFETCH(QString, message);
        Page page;
        page.model->setTab(tab);
        const QStringList before = shown(*page.model);
        QSignalSpy undoChanged(page.model.get(), &DictionaryPageModel::undoChanged);

        // Removing a card sets an undo message and starts the undo timer; undo puts the term back
        // in its own list and position and clears both, so undoChanged fires twice.
        page.model->remove(rowOf(*page.model, primary));
        QCOMPARE(shown(*page.model), afterRemoval);
        QCOMPARE(page.model->undoMessage(), message);
        QVERIFY(page.model->undoTimerActive());

        page.model->undo();
        QCOMPARE(shown(*page.model), before); // back where it was, in its own list
        QVERIFY(page.model->undoMessage().isEmpty());
        QVERIFY(!page.model->undoTimerActive());
        QCOMPARE(undoChanged.size(), 2);
        // A second undo has nothing left to restore.
        page.model->undo();
        QCOMPARE(shown(*page.model), before);
    }

    void undoWindow()
    {
        Page page;
        page.model->setTab(replacements);
        page.model->remove(rowOf(*page.model, "apple"));
        // Only the latest removal can be undone: after undo, "apple" stays removed.
        page.model->remove(rowOf(*page.model, "Teh"));
        QCOMPARE(page.model->undoMessage(), QStringLiteral("Removed “Teh”."));
        page.model->undo();
        QCOMPARE(shown(*page.model), (QStringList{"scalpel → Scalper", "Teh → The"})); // the first stays removed

        // The window runs out...
        page.model->remove(rowOf(*page.model, "Teh"));
        QVERIFY(page.model->undoTimerActive());
        // expireUndo ends the window directly instead of waiting for the timer.
        page.model->expireUndo();
        QVERIFY(page.model->undoMessage().isEmpty());
        page.model->undo();
        QCOMPARE(shown(*page.model), QStringList{"scalpel → Scalper"});

        // ...or a change of tab ends it; the removal stays done.
        page.model->remove(0);
        QVERIFY(!page.model->undoMessage().isEmpty());
        page.model->setTab(words);
        QVERIFY(page.model->undoMessage().isEmpty());
        QVERIFY(!page.model->undoTimerActive());
        page.model->setTab(replacements);
        QVERIFY(shown(*page.model).isEmpty());
    }

    void undoAfterTheFileChangedOnDisk()
    {
        Page page;
        page.model->setTab(replacements);
        page.model->remove(rowOf(*page.model, "scalpel"));
        // Another program rewrites the file meanwhile.
        page.app.writeFile("corrections.json", R"({"apple": "", "Teh": "The", "zebra": "Zebra"})");
        page.model->undo();
        const QJsonObject file = fileObject(page.app, "corrections.json");
        // Undo adds the rule back into the file as it now stands, keeping "zebra" rather than
        // writing back an older copy.
        QCOMPARE(file.value("scalpel").toString(), QStringLiteral("Scalper"));
        QCOMPARE(file.value("zebra").toString(), QStringLiteral("Zebra"));
        QCOMPARE(shown(*page.model), (QStringList{"apple → ", "scalpel → Scalper", "Teh → The", "zebra → Zebra"}));
    }

    void ruleFileChangedOutsideShows()
    {
        Page page;
        page.model->setTab(shortcuts);
        page.app.writeFile("snippets.json", R"({"brb": "be right back"})");
        page.app.state->shortcuts().reload(); // what the rule watch does when it sees the file change
        QCOMPARE(shown(*page.model), QStringList{"brb → be right back"});
        // A later add keeps what came from outside.
        QVERIFY(page.model->add("ty", "thank you"));
        QCOMPARE(shown(*page.model), (QStringList{"brb → be right back", "ty → thank you"}));
    }

    void reviewActions()
    {
        Page page;
        page.model->setTab(fromEdits);
        QCOMPARE(page.model->terms()->card(rowOf(*page.model, "their")).canAccept, true);

        // Accepting writes the correction into corrections.json as a replacement, removes the
        // card, stays on the review tab and offers no undo.
        page.model->accept(rowOf(*page.model, "their"));
        QCOMPARE(shown(*page.model), (QStringList{"   → hello (Mail)", "mispell → misspell"}));
        QCOMPARE(fileObject(page.app, "corrections.json").value("their").toString(), QStringLiteral("there"));
        QCOMPARE(page.model->tab(), fromEdits);
        QVERIFY(page.model->undoMessage().isEmpty());

        // A blank original would learn nothing: it can only be dismissed.
        const int blank = rowOf(*page.model, "  ");
        QCOMPARE(page.model->terms()->card(blank).canAccept, false);
        // Accepting a card whose original is blank does nothing; the card count stays at 2.
        page.model->accept(blank);
        QCOMPARE(shown(*page.model).size(), 2);
        page.model->dismiss(blank);
        // After the blank card is dismissed, "mispell" is the only card left, at row 0.
        page.model->dismiss(0);

        // The last one gone: the tab goes, and the page shows Words.
        QCOMPARE(page.model->tab(), words);
        QCOMPARE(page.model->tabs(), DictionaryTabs::visible(false));
        QCOMPARE(page.app.state->correctionEvents().pendingCorrectionEvents().size(), 0);
        page.model->setTab(replacements);
        // Only the accepted correction became a rule; the dismissed ones left nothing in the
        // replacements.
        QCOMPARE(shown(*page.model), (QStringList{"apple → ", "scalpel → Scalper", "Teh → The", "their → there"}));
    }

    void acceptReplacesARuleOfTheSamePhrase()
    {
        Page page;
        page.model->setTab(replacements);
        QVERIFY(page.model->add("mispell", "mis-spell"));
        page.model->setTab(fromEdits);
        // Accepting overwrites the user's existing rule for the same phrase with the correction's
        // text.
        page.model->accept(rowOf(*page.model, "mispell"));
        page.model->setTab(replacements);
        QCOMPARE(shown(*page.model),
                 (QStringList{"apple → ", "mispell → misspell", "scalpel → Scalper", "Teh → The"}));
    }

    void wordsUnusedLine()
    {
        Page page;
        Preferences &preferences = page.app.preferences;
        QSignalSpy changed(page.model.get(), &DictionaryPageModel::wordsUnusedChanged);
        // The starting preferences give no reason, so no line is shown.
        QVERIFY(page.model->wordsUnused().isEmpty());
        preferences.setCleanupLevel(CleanupLevel::off);
        QCOMPARE(page.model->wordsUnusedText(), QStringLiteral("Clean-up is off, so these words aren't used."));
        // Changing the clean-up level must emit wordsUnusedChanged, so the page refreshes without
        // being asked.
        QVERIFY(!changed.isEmpty());
        preferences.setCleanupLevel(CleanupLevel::light);
        // Hindi dictation with clean-up on gives the English-only reason instead.
        preferences.setDictationLanguage("hi");
        QCOMPARE(page.model->wordsUnusedText(), QStringLiteral("Your words are used when dictating in English."));
        page.model->setTab(replacements);
        QVERIFY(page.model->wordsUnused().isEmpty()); // only the Words tab says so
    }

    // A term the list holds although its file could not be written counts as added (the add row
    // is cleared); the page names the file.
    void fileErrorShownAndTheTermListed()
    {
        Page page(false);
        // Something that is not a rule file stands where the rules belong: never replaced.
        QVERIFY(QDir().mkpath(page.app.path("snippets.json")));
        page.model.reset();
        page.testers.clear();
        page.app.remake();
        DictionaryPageModel model(*page.app.state);
        QSignalSpy errorChanged(&model, &DictionaryPageModel::fileErrorChanged);
        QVERIFY(model.fileError().isEmpty()); // the Words tab's files are fine
        model.setTab(shortcuts);
        QVERIFY2(model.fileError().contains("snippets.json"), qPrintable(model.fileError()));
        // Although the file cannot be written, add returns true and the shortcut is listed, while
        // the error keeps naming the file.
        QVERIFY(model.add("brb", "be right back"));
        QCOMPARE(shown(model), QStringList{"brb → be right back"});
        QVERIFY2(model.fileError().contains("snippets.json"), qPrintable(model.fileError()));
        QVERIFY(!model.add("\n", "expands to nothing")); // trimmed away: nothing listed, the row keeps it
        // The directory is still in place after the adds.
        QVERIFY(QFileInfo(page.app.path("snippets.json")).isDir());
        model.setTab(words);
        QVERIFY(model.add("Zorbek", ""));
        // The Words tab's files are writable, so after switching there and adding a word no error
        // is shown; errorChanged has fired at least for showing the error and for clearing it.
        QVERIFY(model.fileError().isEmpty());
        QVERIFY(errorChanged.size() >= 2);
    }
};

QTEST_GUILESS_MAIN(DictionaryPageModelTest)
#include "DictionaryPageModelTest.moc"
