/*
 * Tests the app's user lists: manual hints, learned words, replacement rules, shortcuts, history
 * and correction events. Each test builds an AppState with AppStateFixture over list files in a
 * folder of its own, and fixture.remake() builds a fresh state from the same files to show what
 * was saved. The helpers in the anonymous namespace write file contents and read a list back as
 * text, so data-driven rows can be checked by file name alone. ModelWatch and Edits attach to the
 * models after fixture.make(), so the checks see only the changes the test makes and not the
 * initial load.
 */
#include "App/AppState.h"
#include "App/Lists/CorrectionEventsModel.h"
#include "App/Lists/HistoryModel.h"
#include "App/Lists/LearnedWordsModel.h"
#include "App/Lists/ManualWordsModel.h"
#include "App/Lists/ReplacementsModel.h"
#include "App/Lists/ShortcutsModel.h"
#include "History/HistoryStore.h"
#include "Learning/CorrectionEvent.h"
#include "testlib/AppStateFixture.h"

#include <QAbstractItemModelTester>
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

// Indented JSON array text of the given strings, the form the plain word lists are kept in.
QByteArray jsonList(const QStringList &terms)
{
    return QJsonDocument(QJsonArray::fromStringList(terms)).toJson();
}

// Zero-pads each number to three digits so that text order equals numeric order: ("Term", 3) gives
// Term000, Term001, Term002.
QStringList numbered(const QString &prefix, int count)
{
    QStringList terms;
    for (int i = 0; i < count; ++i)
        terms << prefix + QString::number(i).rightJustified(3, QLatin1Char('0'));
    return terms;
}

// Every list model of the state, checked by QAbstractItemModelTester as long as it lives, and
// counting resets (there must be none).
struct ModelWatch {
    // The seven models include the pending-events model, which is separate from the events model
    // itself; all are watched for as long as this object lives.
    explicit ModelWatch(AppState &state)
    {
        const QList<QAbstractItemModel *> models{&state.replacements(), &state.shortcuts(),
                                                 &state.history(),      &state.learnedWords(),
                                                 &state.manualWords(),  &state.correctionEvents(),
                                                 state.correctionEvents().pendingModel()};
        for (QAbstractItemModel *model : models) {
            // QtTest reporting makes any breach of the model contract fail the running test
            // function instead of only logging it.
            testers.push_back(std::make_unique<QAbstractItemModelTester>(
                model, QAbstractItemModelTester::FailureReportingMode::QtTest));
            resets.push_back(std::make_unique<QSignalSpy>(model, &QAbstractItemModel::modelReset));
        }
    }

    // Sums modelReset emissions across all watched models; the tests expect 0, so every change
    // must arrive as row insertions, removals or data changes.
    int resetCount() const
    {
        int count = 0;
        for (const auto &spy : resets)
            count += int(spy->size());
        return count;
    }

    // Held by unique_ptr because testers and spies are QObjects, which cannot be copied or moved
    // into a vector directly.
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
    std::vector<std::unique_ptr<QSignalSpy>> resets;
};

// How many row edits a list model announced: each insertion, removal and change counts once.
struct Edits {
    // Each spy counts signal emissions, so one dataChanged covering several rows still counts
    // once.
    explicit Edits(QAbstractItemModel &model)
        : inserted(&model, &QAbstractItemModel::rowsInserted)
        , removed(&model, &QAbstractItemModel::rowsRemoved)
        , changed(&model, &QAbstractItemModel::dataChanged)
    {
    }

    qsizetype count() const { return inserted.size() + removed.size() + changed.size(); }

    QSignalSpy inserted;
    QSignalSpy removed;
    QSignalSpy changed;
};

// A correction that adds words to the text; the tests expect it to be logged as a pending event
// for review and not to teach a word.
const ObservedCorrection reviewed{QStringLiteral("see you then"), QStringLiteral("see you at the office then")};
// A correction whose corrected text is one new word; the tests expect it to be learned at once,
// with the event marked autoLearned.
const ObservedCorrection learned{QStringLiteral("cooper netties"), QStringLiteral("Kubernetes")};

// A list's items as text, for the file it is kept in: rules as "phrase=text", events by original.
QStringList itemsOf(AppState &state, const QString &file)
{
    QStringList items;
    if (file == QLatin1String("manual-hints.json"))
        return state.manualWords().terms();
    if (file == QLatin1String("learned-vocabulary.json"))
        return state.learnedWords().terms();
    if (file == QLatin1String("correction-events.json")) {
        for (const CorrectionEvent &event : state.correctionEvents().events())
            items << event.original;
        return items;
    }
    // Any file name other than the four checked names is read from the shortcuts list. Both
    // branches are cast to RuleListModel so the conditional has a single type.
    const RuleListModel &rules = file == QLatin1String("corrections.json") ? static_cast<RuleListModel &>(state.replacements())
                                                                           : static_cast<RuleListModel &>(state.shortcuts());
    // Rows come in model order; the expected lists in the data rows are in phrase order, so a new
    // rule such as new=New lands between adn=and and teh=the.
    for (const CorrectionRow &row : rules.rows())
        items << row.find + QLatin1Char('=') + row.replace;
    return items;
}

// Same dispatch by file name as itemsOf, returning the common ListModel base so that fileError()
// can be read for any list.
const ListModel &modelOf(AppState &state, const QString &file)
{
    if (file == QLatin1String("manual-hints.json"))
        return state.manualWords();
    if (file == QLatin1String("learned-vocabulary.json"))
        return state.learnedWords();
    if (file == QLatin1String("correction-events.json"))
        return state.correctionEvents();
    if (file == QLatin1String("corrections.json"))
        return state.replacements();
    return state.shortcuts();
}

// Takes any JSON values, so valid events can be written next to values the loader must drop.
QByteArray eventsFile(const QList<QJsonValue> &values)
{
    QJsonArray array;
    for (const QJsonValue &value : values)
        array.append(value);
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// A valid pending event with a fresh id, the upper-cased original as its correction, no app name
// and a fixed time; only the original is compared later.
QJsonValue eventJson(const QString &original)
{
    return CorrectionEvent{QUuid::createUuid(), original, original.toUpper(), std::nullopt,
                           QDateTime(QDate(2026, 2, 1), QTime(8, 0), Qt::UTC), CorrectionEventStatus::pending}
        .toJson();
}

} // namespace

class UserListsTest : public QObject {
    Q_OBJECT

private slots:
    // One entry or rule the file cannot use costs only that entry: the rest load, the file is kept
    // aside, one log line names it, the list says so, and the next change keeps the good ones.
    void oneBadEntryCostsOnlyThatEntry_data()
    {
        // kept is what loads from the file; afterChange is what a fresh state reads after one
        // change to the list.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("kept");
        QTest::addColumn<QStringList>("afterChange");
        const QStringList hints{"gRPC", "Zoe"};
        // After a hint is added, the expected list has the new hint in front of the loaded ones,
        // as wordsTheUserAdds also shows.
        QTest::newRow("hint null") << "manual-hints.json" << QByteArray(R"(["gRPC", null, "Zoe"])") << hints
                                   << QStringList{"Ana", "gRPC", "Zoe"};
        QTest::newRow("hint 1e999") << "manual-hints.json" << QByteArray(R"(["gRPC", 1e999, "Zoe"])") << hints
                                    << QStringList{"Ana", "gRPC", "Zoe"};
        QTest::newRow("hint object") << "manual-hints.json" << QByteArray(R"(["gRPC", {"a": 1}, "Zoe"])") << hints
                                     << QStringList{"Ana", "gRPC", "Zoe"};
        const QStringList learned{"Kubernetes", "Priya"};
        // The change for this list removes a term that is not there, so no word changes and
        // afterChange equals kept; it must still clear the file error.
        QTest::newRow("learned number") << "learned-vocabulary.json" << QByteArray(R"(["Kubernetes", 5, "Priya"])")
                                        << learned << learned;
        // The same out-of-range number with line breaks between the entries.
        QTest::newRow("learned 1e999") << "learned-vocabulary.json" << QByteArray("[\"Kubernetes\",\n1e999,\n\"Priya\"]")
                                       << learned << learned;
        // An object with only an id is dropped; after the change the newly ingested event comes
        // first, ahead of the loaded ones.
        QTest::newRow("event with only an id")
            << "correction-events.json" << eventsFile({eventJson("one"), QJsonObject{{"id", 5}}, eventJson("two")})
            << QStringList{"one", "two"} << QStringList{reviewed.original, "one", "two"};
        QTest::newRow("event null") << "correction-events.json" << eventsFile({QJsonValue::Null, eventJson("one")})
                                    << QStringList{"one"} << QStringList{reviewed.original, "one"};
        QTest::newRow("event 1e999")
            << "correction-events.json"
            << QByteArray("[" + QJsonDocument(eventJson("one").toObject()).toJson(QJsonDocument::Compact) + ",1e999]")
            << QStringList{"one"} << QStringList{reviewed.original, "one"};
        // The bad value sits between two good rules; both good rules survive, and the added rule
        // new=New sorts between them.
        QTest::newRow("rule number") << "corrections.json" << QByteArray(R"({"teh": "the", "cat": 5, "adn": "and"})")
                                     << QStringList{"adn=and", "teh=the"} << QStringList{"adn=and", "new=New", "teh=the"};
        QTest::newRow("rule 1e999") << "corrections.json" << QByteArray(R"({"teh": "the", "cat": 1e999})")
                                    << QStringList{"teh=the"} << QStringList{"new=New", "teh=the"};
        QTest::newRow("rule null") << "corrections.json" << QByteArray(R"({"teh": null, "adn": "and"})")
                                   << QStringList{"adn=and"} << QStringList{"adn=and", "new=New"};
        // A phrase of only a space is dropped like a bad value, while the good shortcut still
        // loads.
        QTest::newRow("shortcut blank phrase") << "snippets.json" << QByteArray(R"({" ": "x", "sig": "Best, Ana"})")
                                               << QStringList{"sig=Best, Ana"} << QStringList{"brb=be right back", "sig=Best, Ana"};
    }
    // Each row writes a file holding one bad entry and checks what loads, what is kept aside, what
    // is logged and reported, and what survives one change and a restart.
    void oneBadEntryCostsOnlyThatEntry()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(QStringList, kept);
        QFETCH(QStringList, afterChange);
        AppStateFixture fixture;
        // Written before make() so that the first load of the state reads it.
        fixture.writeFile(file, content);
        AppState &state = fixture.make();
        QCOMPARE(itemsOf(state, file), kept);
        // The file's original bytes are kept unchanged beside it under the .corrupt suffix.
        QCOMPARE(fixture.readFile(file + ".corrupt"), content);
        // The list reports the problem with a message beginning with the file name and a space.
        QVERIFY(modelOf(state, file).fileError().startsWith(file + " "));
        // Counts log entries naming the file; exactly one is expected.
        int lines = 0;
        for (const auto &entry : fixture.log->entries())
            lines += entry.message.contains(file) ? 1 : 0;
        QCOMPARE(lines, 1);

        // One ordinary change per list. It must clear the error, save the good entries together
        // with the change (read back through remake), and leave the .corrupt copy as it was.
        if (file == QLatin1String("manual-hints.json"))
            state.manualWords().addHint(QStringLiteral("Ana"));
        else if (file == QLatin1String("learned-vocabulary.json"))
            state.learnedWords().removeLearnedTerm(QStringLiteral("absent"));
        else if (file == QLatin1String("correction-events.json"))
            state.correctionEvents().ingestObservedCorrections({reviewed}, std::nullopt);
        else if (file == QLatin1String("corrections.json"))
            state.replacements().addCorrection(QStringLiteral("new"), QStringLiteral("New"));
        else
            state.shortcuts().addSnippet(QStringLiteral("brb"), QStringLiteral("be right back"));
        QVERIFY(modelOf(state, file).fileError().isEmpty());
        QCOMPARE(itemsOf(fixture.remake(), file), afterChange);
        QCOMPARE(fixture.readFile(file + ".corrupt"), content);
    }

    // Checks the order and de-duplication of the combined vocabulary built from hints, replacement
    // texts and learned words.
    void vocabularyPutsTheUsersWordsFirst()
    {
        AppStateFixture fixture;
        // "Qorvane " is trimmed, "qorvane" and the learned "QORVANE" repeat it in another case,
        // and "  " is blank; the rule um maps to an empty text and adds nothing. That leaves
        // Qorvane, JSON, Tanvir.
        fixture.writeFile(QStringLiteral("manual-hints.json"), jsonList({"Qorvane ", "qorvane", "  "}));
        fixture.writeFile(QStringLiteral("learned-vocabulary.json"), jsonList({"QORVANE", "Tanvir"}));
        fixture.writeFile(QStringLiteral("corrections.json"), R"({"jason": "JSON", "um": ""})");
        AppState &state = fixture.make();
        // Manual words, then replacement texts (in row order), then learned words; each once.
        QCOMPARE(state.allVocabulary(), (QStringList{"Qorvane", "JSON", "Tanvir"}));
    }

    // Only the first 30 of 200 learned words, in file order, reach the vocabulary: Term000 to
    // Term029.
    void vocabularyTakesAtMost30LearnedWords()
    {
        AppStateFixture fixture;
        fixture.writeFile(QStringLiteral("learned-vocabulary.json"), jsonList(numbered(QStringLiteral("Term"), 200)));
        AppState &state = fixture.make();
        QCOMPARE(state.allVocabulary(), numbered(QStringLiteral("Term"), 30));
    }

    // 60 hints plus 40 replacement texts plus 1 learned word exceed the cap of 80. The 60 hints
    // come first, then the first 20 rule texts; Tanvir, which comes after the rule texts, is cut.
    void vocabularyIsCutAt80()
    {
        AppStateFixture fixture;
        fixture.writeFile(QStringLiteral("manual-hints.json"), jsonList(numbered(QStringLiteral("Hint"), 60)));
        QJsonObject rules;
        // Phrases are lower-cased so they differ from the replacement texts that the vocabulary
        // takes; the padding keeps the key order numeric.
        for (const QString &rule : numbered(QStringLiteral("Rule"), 40))
            rules.insert(rule.toLower(), rule);
        fixture.writeFile(QStringLiteral("corrections.json"), QJsonDocument(rules).toJson());
        fixture.writeFile(QStringLiteral("learned-vocabulary.json"), jsonList({"Tanvir"}));
        AppState &state = fixture.make();
        QCOMPARE(state.allVocabulary(), numbered(QStringLiteral("Hint"), 60) + numbered(QStringLiteral("Rule"), 20));
    }

    // Ingests the correction and an upper-cased copy of it in one batch, and checks that only one
    // pending event results, with a single row edit.
    void aReviewCorrectionIsLoggedOnceUntilDismissed()
    {
        AppStateFixture fixture;
        AppState &state = fixture.make();
        ModelWatch watch(state);
        Edits changed(state.correctionEvents());

        // The copy differs only in case, so it counts as the same correction and adds no second
        // event.
        state.correctionEvents().ingestObservedCorrections({reviewed, {reviewed.original.toUpper(), reviewed.corrected.toUpper()}},
                                        QStringLiteral("Mail"));
        QCOMPARE(state.correctionEvents().events().size(), 1);
        const CorrectionEvent event = state.correctionEvents().events().first();
        QCOMPARE(event.status, CorrectionEventStatus::pending);
        QCOMPARE(event.original, reviewed.original);
        QCOMPARE(event.appName, std::optional<QString>(QStringLiteral("Mail")));
        // The event time comes from the fixture's clock, not from the wall clock.
        QCOMPARE(event.createdAt, fixture.now);
        QCOMPARE(state.correctionEvents().pendingCorrectionEvents(), QList<CorrectionEvent>{event});
        QCOMPARE(state.correctionEvents().pendingModel()->rowCount(), 1);
        QCOMPARE(changed.count(), 1);
        QVERIFY(state.learnedWords().terms().isEmpty());

        // Dismissing changes only the event's status: it stays in the log but leaves the pending
        // model.
        state.correctionEvents().dismissCorrectionEvent(event.id);
        QCOMPARE(state.correctionEvents().events().first().status, CorrectionEventStatus::dismissed);
        QCOMPARE(state.correctionEvents().pendingModel()->rowCount(), 0);
        QVERIFY(state.replacements().rows().isEmpty()); // dismissing adds no rule

        // Dismissed events do not block: it comes back for review, newest first.
        state.correctionEvents().ingestObservedCorrections({reviewed}, std::nullopt);
        // The new event is placed first and carries no app name, since none was given this time.
        QCOMPARE(state.correctionEvents().events().size(), 2);
        QCOMPARE(state.correctionEvents().events().first().status, CorrectionEventStatus::pending);
        QCOMPARE(state.correctionEvents().events().first().appName, std::nullopt);
        QCOMPARE(watch.resetCount(), 0);
    }

    // Checks that a one-word correction is learned on first sight, logged once without the word,
    // and not learned again after the user removes it.
    void aDistinctiveCorrectionIsLearnedAtOnceAndOnlyOnce()
    {
        AppStateFixture fixture;
        AppState &state = fixture.make();
        state.correctionEvents().ingestObservedCorrections({learned}, QStringLiteral("Slack"));
        QCOMPARE(state.correctionEvents().events().size(), 1);
        QCOMPARE(state.correctionEvents().events().first().status, CorrectionEventStatus::autoLearned);
        QCOMPARE(state.learnedWords().terms(), QStringList{"Kubernetes"});
        QVERIFY(state.correctionEvents().pendingCorrectionEvents().isEmpty());
        const auto notices = fixture.log->entriesIn(QStringLiteral("coordinator"));
        QCOMPARE(notices.size(), 1);
        // The word is the user's: the journal is not told which.
        QCOMPARE(notices.first().message, QStringLiteral("[editlearn] auto-learned \"<private>\""));

        // Removal matches the term regardless of case, so "kubernetes" removes "Kubernetes".
        state.learnedWords().removeLearnedTerm(QStringLiteral("kubernetes"));
        // The existing event suppresses the correction: no new event, no word learned again, and
        // no second log line.
        state.correctionEvents().ingestObservedCorrections({learned}, QStringLiteral("Slack"));
        QCOMPARE(state.correctionEvents().events().size(), 1);
        QVERIFY(state.learnedWords().terms().isEmpty()); // suppressed with its event
        QCOMPARE(fixture.log->entriesIn(QStringLiteral("coordinator")).size(), 1);
    }

    // Accepting an event takes the event itself; the call at the end takes only an id.
    void acceptingAReviewMakesItARule()
    {
        AppStateFixture fixture;
        AppState &state = fixture.make();
        ModelWatch watch(state);
        state.correctionEvents().ingestObservedCorrections({reviewed}, std::nullopt);
        // The rule created maps the original text to the corrected text exactly, with one row.
        state.correctionEvents().acceptCorrectionEvent(state.correctionEvents().events().first());
        QCOMPARE(state.replacements().rows(), (QList<CorrectionRow>{{reviewed.original, reviewed.corrected}}));
        QCOMPARE(state.correctionEvents().events().first().status, CorrectionEventStatus::accepted);
        QVERIFY(state.correctionEvents().pendingCorrectionEvents().isEmpty());
        QCOMPARE(state.correctionEvents().pendingModel()->rowCount(), 0);
        // An accepted correction still counts as logged.
        state.correctionEvents().ingestObservedCorrections({reviewed}, std::nullopt);
        QCOMPARE(state.correctionEvents().events().size(), 1);
        // An id that is not in the log changes nothing.
        state.correctionEvents().acceptCorrectionEvent(QUuid::createUuid());
        QCOMPARE(state.replacements().rows().size(), 1);
    }

    // Checks input rules for shortcuts and replacements, the row-edit counts, and what is saved to
    // corrections.json.
    void rulesAndShortcuts()
    {
        AppStateFixture fixture;
        AppState &state = fixture.make();
        ModelWatch watch(state);
        Edits snippets(state.shortcuts());

        // A blank phrase or a blank text is ignored: no row edit, and snippets.json is not even
        // written.
        state.shortcuts().addSnippet(QStringLiteral("   "), QStringLiteral("Best regards"));
        state.shortcuts().addSnippet(QStringLiteral("sig"), QStringLiteral(" \n"));
        QCOMPARE(snippets.count(), 0);
        QVERIFY(fixture.readFile(QStringLiteral("snippets.json")).isEmpty());

        // The phrase is trimmed to "sig" while the text keeps its line break; the add and the
        // remove are the two edits counted.
        state.shortcuts().addSnippet(QStringLiteral(" sig "), QStringLiteral("Best regards\nAna"));
        QCOMPARE(state.shortcuts().rows(), (QList<CorrectionRow>{{"sig", "Best regards\nAna"}}));
        state.shortcuts().removeSnippet(QStringLiteral("sig"));
        QVERIFY(state.shortcuts().rows().isEmpty());
        QCOMPARE(snippets.count(), 2);

        // A blank replacement is a rule that deletes the phrase.
        state.replacements().addCorrection(QStringLiteral("um"), QStringLiteral("  "));
        // The blank replacement becomes "" and is kept, while a blank phrase is ignored; the
        // expected rows list Jason before um.
        state.replacements().addCorrection(QStringLiteral("Jason"), QStringLiteral("JSON"));
        state.replacements().addCorrection(QStringLiteral("  "), QStringLiteral("ignored"));
        QCOMPARE(state.replacements().rows(), (QList<CorrectionRow>{{"Jason", "JSON"}, {"um", ""}}));
        state.replacements().removeCorrection(QStringLiteral("jason")); // exact phrase only
        QCOMPARE(state.replacements().rows().size(), 2);
        state.replacements().removeCorrection(QStringLiteral("Jason"));
        QCOMPARE(state.replacements().rows(), (QList<CorrectionRow>{{"um", ""}}));
        QCOMPARE(QJsonDocument::fromJson(fixture.readFile(QStringLiteral("corrections.json"))).object(),
                 (QJsonObject{{"um", ""}}));
        QCOMPARE(watch.resetCount(), 0);
    }

    // Checks hint input: blank hints are ignored, hints are trimmed, duplicates differing only in
    // case are not added, and new hints go first.
    void wordsTheUserAdds()
    {
        AppStateFixture fixture;
        AppState &state = fixture.make();
        Edits hints(state.manualWords());
        state.manualWords().addHint(QStringLiteral(" \t "));
        QCOMPARE(hints.count(), 0);
        state.manualWords().addHint(QStringLiteral("  Qorvane\n"));
        state.manualWords().addHint(QStringLiteral("Tanvir"));
        // Matches "Qorvane" regardless of case, so the list keeps the first spelling and this call
        // makes no edit.
        state.manualWords().addHint(QStringLiteral("QORVANE"));
        QCOMPARE(state.manualWords().terms(), (QStringList{"Tanvir", "Qorvane"}));
        // Removal also ignores case; removing an absent hint does nothing, so the three edits are
        // two insertions and one removal.
        state.manualWords().removeHint(QStringLiteral("qorvane"));
        state.manualWords().removeHint(QStringLiteral("absent"));
        QCOMPARE(state.manualWords().terms(), QStringList{"Tanvir"});
        QCOMPARE(hints.count(), 3);
    }

    // Checks history appends, their effect on learned words, edits and clearing, and that model
    // and store stay in step.
    void historyAndWhatItTeaches()
    {
        AppStateFixture fixture;
        AppState &state = fixture.make();
        ModelWatch watch(state);
        QSignalSpy inserted((&state.history()), &QAbstractItemModel::rowsInserted);

        // Entries are kept newest first, so this entry ends up at index 1. Its duration of 0 is
        // expected back as no duration.
        state.history().appendHistory(QStringLiteral("we ship it on Kubernetes"), 0, std::nullopt);
        state.history().appendHistory(QStringLiteral("the Kubernetes cluster is up"), 2.5, QStringLiteral("the cooper netties"));
        state.history().appendHistory(QString(), 1, std::nullopt); // ignored by the store
        QCOMPARE(state.history().entries().size(), 2);
        QCOMPARE(inserted.size(), 2);
        QCOMPARE(state.history().entries().at(1).durationSeconds, std::nullopt);
        QCOMPARE(state.history().entries().at(0).durationSeconds, std::optional<double>(2.5));
        QCOMPARE(state.history().entries().at(0).rawText, std::optional<QString>(QStringLiteral("the cooper netties")));
        QVERIFY(state.learnedWords().terms().isEmpty()); // seen twice only

        // A third entry containing "Kubernetes" makes it learned, while two entries did not; QTRY
        // polls because the learning finishes later.
        state.history().appendHistory(QStringLiteral("restart Kubernetes now"), 3, std::nullopt);
        QTRY_COMPARE(state.learnedWords().terms(), QStringList{"Kubernetes"}); // learned on a worker

        // The oldest entry, which is last in the list, is edited and then removed.
        const QUuid first = state.history().entries().last().id;
        state.history().updateHistoryEntry(first, QStringLiteral("we ship it on k8s"));
        QCOMPARE(state.history().entries().last().text, QStringLiteral("we ship it on k8s"));
        state.history().removeHistoryEntry(first);
        QCOMPARE(state.history().entries().size(), 2);
        QCOMPARE(state.history().entries(), fixture.lists->historyStore().entries());

        state.history().clearHistory();
        QVERIFY(state.history().entries().isEmpty());
        // The store is flushed before its file is read, so the cleared list is on disk as an empty
        // array.
        fixture.lists->historyStore().flush();
        QCOMPARE(QJsonDocument::fromJson(fixture.readFile(QStringLiteral("history.json"))).array(), QJsonArray());
        QCOMPARE(watch.resetCount(), 0);
    }

    // Fills every list once and checks that a state rebuilt from the same folder reads each list
    // back equal.
    void theDataOutlivesARestart()
    {
        AppStateFixture fixture;
        AppState &state = fixture.make();
        state.manualWords().addHint(QStringLiteral("Qorvane"));
        state.replacements().addCorrection(QStringLiteral("Jason"), QStringLiteral("JSON"));
        state.shortcuts().addSnippet(QStringLiteral("sig"), QStringLiteral("Ana"));
        state.history().appendHistory(QStringLiteral("hello there"), 1.5, std::nullopt);
        // The two corrections give one pending event and one learned word, so both outcomes are
        // saved and reloaded.
        state.correctionEvents().ingestObservedCorrections({reviewed, learned}, QStringLiteral("Mail"));
        const QStringList hints = state.manualWords().terms();
        const QList<CorrectionRow> rules = state.replacements().rows();
        const QList<CorrectionRow> shortcuts = state.shortcuts().rows();
        const QList<HistoryEntry> history = state.history().entries();
        const QList<CorrectionEvent> events = state.correctionEvents().events();
        const QStringList learnedTerms = state.learnedWords().terms();

        AppState &restarted = fixture.remake();
        QCOMPARE(restarted.manualWords().terms(), hints);
        QCOMPARE(restarted.replacements().rows(), rules);
        QCOMPARE(restarted.shortcuts().rows(), shortcuts);
        QCOMPARE(restarted.history().entries(), history);
        QCOMPARE(restarted.correctionEvents().events(), events);
        QCOMPARE(restarted.learnedWords().terms(), learnedTerms);
    }

    // Reads cells through role names, as a view would, to check what each model exposes.
    void listModelsShowTheRows()
    {
        AppStateFixture fixture;
        AppState &state = fixture.make();
        state.correctionEvents().ingestObservedCorrections({reviewed}, QStringLiteral("Mail"));
        state.history().appendHistory(QStringLiteral("hello there"), 1.5, std::nullopt);
        // Finds the role number by its name in roleNames(); an unknown name gives an invalid
        // lookup.
        const auto value = [](QAbstractItemModel *model, int row, const QByteArray &role) {
            return model->index(row, 0).data(model->roleNames().key(role));
        };
        QCOMPARE(value((&state.history()), 0, "text").toString(), QStringLiteral("hello there"));
        QCOMPARE(value((&state.history()), 0, "entryId").toUuid(), state.history().entries().first().id);
        QCOMPARE(value((&state.history()), 0, "durationSeconds").toDouble(), 1.5);
        // The entry has no raw text, so its role yields an invalid QVariant rather than an empty
        // string.
        QVERIFY(!value((&state.history()), 0, "rawText").isValid());
        QCOMPARE(value(state.correctionEvents().pendingModel(), 0, "corrected").toString(), reviewed.corrected);
        QCOMPARE(value(state.correctionEvents().pendingModel(), 0, "appName").toString(), QStringLiteral("Mail"));
        QCOMPARE(value((&state.correctionEvents()), 0, "status").value<CorrectionEventStatus>(),
                 CorrectionEventStatus::pending);
    }
};

// The moc output is included because the test class declares Q_OBJECT inside this source file.
QTEST_MAIN(UserListsTest)
#include "UserListsTest.moc"
