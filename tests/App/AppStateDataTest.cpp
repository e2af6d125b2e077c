/*
 * Exercises AppState's user data (vocabulary, correction rules, snippets, manual hints, history
 * and the correction-event log) through an AppStateFixture that seeds JSON files in its folder,
 * builds the state with make() and rebuilds it from the same files with remake(). Each test either
 * seeds files or calls AppState methods, then checks the public lists, signal counts and the JSON
 * written back. ModelWatch attaches a QAbstractItemModelTester and a modelReset spy to every list
 * model, so edits must arrive as row-level changes and never as resets. The two fixed
 * ObservedCorrection values give one correction that waits for review and one that is learned at
 * once.
 */
#include "App/AppState.h"
#include "History/HistoryStore.h"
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

// Serializes the terms as a JSON array of strings, the shape the hint and learned-vocabulary files
// are seeded with.
QByteArray jsonList(const QStringList &terms)
{
    return QJsonDocument(QJsonArray::fromStringList(terms)).toJson();
}

// Builds count terms of prefix plus a zero-padded three-digit index, e.g. numbered("Term", 2)
// gives Term000 and Term001, so text order matches index order up to 999.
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
    // All seven list models are covered, and the testers report through QtTest, so a model that
    // breaks the item-model contract fails whichever test is running.
    explicit ModelWatch(AppState &state)
    {
        const QList<QAbstractItemModel *> models{state.correctionRowsModel(),    state.snippetRowsModel(),
                                                 state.historyEntriesModel(),    state.learnedVocabularyModel(),
                                                 state.manualHintsModel(),       state.correctionEventsModel(),
                                                 state.pendingCorrectionEventsModel()};
        for (QAbstractItemModel *model : models) {
            testers.push_back(std::make_unique<QAbstractItemModelTester>(
                model, QAbstractItemModelTester::FailureReportingMode::QtTest));
            resets.push_back(std::make_unique<QSignalSpy>(model, &QAbstractItemModel::modelReset));
        }
    }

    // Sums modelReset emissions over every model; the tests expect 0, meaning every edit was
    // published as inserted, removed or changed rows.
    int resetCount() const
    {
        int count = 0;
        for (const auto &spy : resets)
            count += int(spy->size());
        return count;
    }

    // The testers only check while they live, so a ModelWatch must stay in scope for the whole
    // test body.
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
    std::vector<std::unique_ptr<QSignalSpy>> resets;
};

// Per the tests, ingesting this correction logs a pending event and teaches no word.
const ObservedCorrection reviewed{QStringLiteral("see you then"), QStringLiteral("see you at the office then")};
// Per the tests, ingesting this correction is auto-learned at once and adds "Kubernetes" to the
// learned words.
const ObservedCorrection learned{QStringLiteral("cooper netties"), QStringLiteral("Kubernetes")};

} // namespace

class AppStateDataTest : public QObject {
    Q_OBJECT

private slots:
    void vocabularyPutsTheUsersWordsFirst()
    {
        AppStateFixture fixture;
        // "Qorvane " is trimmed, "qorvane" is a case-insensitive duplicate and "  " is blank, so
        // the hints give one word; "QORVANE" in the learned file repeats it and is dropped, and
        // the "um" rule has an empty replacement, so it adds nothing.
        fixture.writeFile(QStringLiteral("manual-hints.json"), jsonList({"Qorvane ", "qorvane", "  "}));
        fixture.writeFile(QStringLiteral("learned-vocabulary.json"), jsonList({"QORVANE", "Tanvir"}));
        fixture.writeFile(QStringLiteral("corrections.json"), R"({"jason": "JSON", "um": ""})");
        AppState &state = fixture.make();
        // Manual words, then replacement texts (in row order), then learned words; each once.
        QCOMPARE(state.allVocabulary(), (QStringList{"Qorvane", "JSON", "Tanvir"}));
    }

    void vocabularyTakesAtMost30LearnedWords()
    {
        AppStateFixture fixture;
        // 200 learned terms go in, and the vocabulary keeps only the first 30, in file order.
        fixture.writeFile(QStringLiteral("learned-vocabulary.json"), jsonList(numbered(QStringLiteral("Term"), 200)));
        AppState &state = fixture.make();
        QCOMPARE(state.allVocabulary(), numbered(QStringLiteral("Term"), 30));
    }

    void vocabularyIsCutAt80()
    {
        AppStateFixture fixture;
        fixture.writeFile(QStringLiteral("manual-hints.json"), jsonList(numbered(QStringLiteral("Hint"), 60)));
        QJsonObject rules;
        for (const QString &rule : numbered(QStringLiteral("Rule"), 40))
            rules.insert(rule.toLower(), rule);
        fixture.writeFile(QStringLiteral("corrections.json"), QJsonDocument(rules).toJson());
        fixture.writeFile(QStringLiteral("learned-vocabulary.json"), jsonList({"Tanvir"}));
        AppState &state = fixture.make();
        // 60 hints plus 40 replacement texts plus 1 learned word make 101; the cut at 80 keeps all
        // 60 hints and the first 20 rules, and "Tanvir" never makes it in.
        QCOMPARE(state.allVocabulary(), numbered(QStringLiteral("Hint"), 60) + numbered(QStringLiteral("Rule"), 20));
    }

    void aReviewCorrectionIsLoggedOnceUntilDismissed()
    {
        AppStateFixture fixture;
        AppState &state = fixture.make();
        ModelWatch watch(state);
        QSignalSpy changed(&state, &AppState::correctionEventsChanged);

        // The two observations differ only in letter case, and they collapse into a single event.
        state.ingestObservedCorrections({reviewed, {reviewed.original.toUpper(), reviewed.corrected.toUpper()}},
                                        QStringLiteral("Mail"));
        QCOMPARE(state.correctionEvents().size(), 1);
        const CorrectionEvent event = state.correctionEvents().first();
        QCOMPARE(event.status, CorrectionEventStatus::pending);
        QCOMPARE(event.original, reviewed.original);
        QCOMPARE(event.appName, std::optional<QString>(QStringLiteral("Mail")));
        // The event time comes from the fixture's clock, so it can be compared exactly.
        QCOMPARE(event.createdAt, fixture.now);
        QCOMPARE(state.pendingCorrectionEvents(), QList<CorrectionEvent>{event});
        QCOMPARE(state.pendingCorrectionEventsModel()->rowCount(), 1);
        // The whole batch announces the log change once.
        QCOMPARE(changed.size(), 1);
        // A pending review teaches nothing until it is accepted.
        QVERIFY(state.learnedVocabulary().isEmpty());

        // Dismissing only flips the status; the event stays in the log with its id.
        state.dismissCorrectionEvent(event.id);
        QCOMPARE(state.correctionEvents().first().status, CorrectionEventStatus::dismissed);
        QCOMPARE(state.pendingCorrectionEventsModel()->rowCount(), 0);
        QVERIFY(state.correctionRows().isEmpty()); // dismissing adds no rule

        // Dismissed events do not block: it comes back for review, newest first.
        state.ingestObservedCorrections({reviewed}, std::nullopt);
        // The new event is prepended, so first() is the one with no app name.
        QCOMPARE(state.correctionEvents().size(), 2);
        QCOMPARE(state.correctionEvents().first().status, CorrectionEventStatus::pending);
        QCOMPARE(state.correctionEvents().first().appName, std::nullopt);
        QCOMPARE(watch.resetCount(), 0);
    }

    void aDistinctiveCorrectionIsLearnedAtOnceAndOnlyOnce()
    {
        AppStateFixture fixture;
        AppState &state = fixture.make();
        state.ingestObservedCorrections({learned}, QStringLiteral("Slack"));
        QCOMPARE(state.correctionEvents().size(), 1);
        QCOMPARE(state.correctionEvents().first().status, CorrectionEventStatus::autoLearned);
        // The learned word is the corrected text of the observation, and the event is logged as
        // already handled rather than pending.
        QCOMPARE(state.learnedVocabulary(), QStringList{"Kubernetes"});
        QVERIFY(state.pendingCorrectionEvents().isEmpty());
        const auto notices = fixture.log->entriesIn(QStringLiteral("coordinator"));
        QCOMPARE(notices.size(), 1);
        // Auto-learning leaves one notice in the "coordinator" log category.
        QCOMPARE(notices.first().message, QStringLiteral("[editlearn] auto-learned \"Kubernetes\""));

        // Removal matches case-insensitively ("kubernetes" removes "Kubernetes") and leaves the
        // autoLearned event in the log.
        state.removeLearnedTerm(QStringLiteral("kubernetes"));
        // Because that event is still logged, the same correction is neither logged again nor
        // relearned, and no new notice appears.
        state.ingestObservedCorrections({learned}, QStringLiteral("Slack"));
        QCOMPARE(state.correctionEvents().size(), 1);
        QVERIFY(state.learnedVocabulary().isEmpty()); // suppressed with its event
        QCOMPARE(fixture.log->entriesIn(QStringLiteral("coordinator")).size(), 1);
    }

    void acceptingAReviewMakesItARule()
    {
        AppStateFixture fixture;
        AppState &state = fixture.make();
        ModelWatch watch(state);
        state.ingestObservedCorrections({reviewed}, std::nullopt);
        // Accepting turns the event's original and corrected texts into a correction rule, saved
        // like any other rule.
        state.acceptCorrectionEvent(state.correctionEvents().first());
        QCOMPARE(state.correctionRows(), (QList<CorrectionRow>{{reviewed.original, reviewed.corrected}}));
        QCOMPARE(state.correctionEvents().first().status, CorrectionEventStatus::accepted);
        QVERIFY(state.pendingCorrectionEvents().isEmpty());
        QCOMPARE(state.pendingCorrectionEventsModel()->rowCount(), 0);
        // An accepted correction still counts as logged.
        state.ingestObservedCorrections({reviewed}, std::nullopt);
        QCOMPARE(state.correctionEvents().size(), 1);
        // An id that is not in the log changes nothing.
        state.acceptCorrectionEvent(QUuid::createUuid());
        QCOMPARE(state.correctionRows().size(), 1);
    }

    void rulesAndShortcuts()
    {
        AppStateFixture fixture;
        AppState &state = fixture.make();
        ModelWatch watch(state);
        QSignalSpy snippets(&state, &AppState::snippetRowsChanged);

        // A blank trigger or blank expansion is rejected with no signal and no file written.
        state.addSnippet(QStringLiteral("   "), QStringLiteral("Best regards"));
        state.addSnippet(QStringLiteral("sig"), QStringLiteral(" \n"));
        QCOMPARE(snippets.size(), 0);
        QVERIFY(fixture.readFile(QStringLiteral("snippets.json")).isEmpty());

        // The trigger is trimmed to "sig", while the multi-line expansion is kept as given.
        state.addSnippet(QStringLiteral(" sig "), QStringLiteral("Best regards\nAna"));
        QCOMPARE(state.snippetRows(), (QList<CorrectionRow>{{"sig", "Best regards\nAna"}}));
        state.removeSnippet(QStringLiteral("sig"));
        QVERIFY(state.snippetRows().isEmpty());
        // One signal for the add and one for the remove; the rejected adds emitted none.
        QCOMPARE(snippets.size(), 2);

        // A blank replacement is a rule that deletes the phrase.
        state.addCorrection(QStringLiteral("um"), QStringLiteral("  "));
        state.addCorrection(QStringLiteral("Jason"), QStringLiteral("JSON"));
        // A blank phrase is ignored, while the blank replacement above is stored as an empty
        // string.
        state.addCorrection(QStringLiteral("  "), QStringLiteral("ignored"));
        // Rows come back with "Jason" before "um", although "um" was added first, so the order
        // here is not insertion order.
        QCOMPARE(state.correctionRows(), (QList<CorrectionRow>{{"Jason", "JSON"}, {"um", ""}}));
        state.removeCorrection(QStringLiteral("jason")); // exact phrase only
        QCOMPARE(state.correctionRows().size(), 2);
        state.removeCorrection(QStringLiteral("Jason"));
        QCOMPARE(state.correctionRows(), (QList<CorrectionRow>{{"um", ""}}));
        // corrections.json holds the rules as one object that maps each phrase to its replacement.
        QCOMPARE(QJsonDocument::fromJson(fixture.readFile(QStringLiteral("corrections.json"))).object(),
                 (QJsonObject{{"um", ""}}));
        QCOMPARE(watch.resetCount(), 0);
    }

    void wordsTheUserAdds()
    {
        AppStateFixture fixture;
        AppState &state = fixture.make();
        QSignalSpy hints(&state, &AppState::manualHintsChanged);
        state.addHint(QStringLiteral(" \t "));
        QCOMPARE(hints.size(), 0);
        // The hint is trimmed to "Qorvane"; the later "QORVANE" is a case-insensitive duplicate
        // and emits nothing.
        state.addHint(QStringLiteral("  Qorvane\n"));
        state.addHint(QStringLiteral("Tanvir"));
        state.addHint(QStringLiteral("QORVANE"));
        // The newest hint comes first: "Tanvir" was added after "Qorvane".
        QCOMPARE(state.manualHints(), (QStringList{"Tanvir", "Qorvane"}));
        state.removeHint(QStringLiteral("qorvane"));
        state.removeHint(QStringLiteral("absent"));
        QCOMPARE(state.manualHints(), QStringList{"Tanvir"});
        // Three signals: two adds and one case-insensitive remove; the rejected blank, the
        // duplicate and the absent word emit none.
        QCOMPARE(hints.size(), 3);
    }

    void historyAndWhatItTeaches()
    {
        AppStateFixture fixture;
        AppState &state = fixture.make();
        ModelWatch watch(state);
        QSignalSpy inserted(state.historyEntriesModel(), &QAbstractItemModel::rowsInserted);

        state.appendHistory(QStringLiteral("we ship it on Kubernetes"), 0, std::nullopt);
        // This entry keeps its raw transcript next to the final text.
        state.appendHistory(QStringLiteral("the Kubernetes cluster is up"), 2.5, QStringLiteral("the cooper netties"));
        // History is newest first, so the entry with duration 0 lands at index 1 and reads back as
        // no duration.
        state.appendHistory(QString(), 1, std::nullopt); // ignored by the store
        QCOMPARE(state.historyEntries().size(), 2);
        QCOMPARE(inserted.size(), 2);
        QCOMPARE(state.historyEntries().at(1).durationSeconds, std::nullopt);
        QCOMPARE(state.historyEntries().at(0).durationSeconds, std::optional<double>(2.5));
        QCOMPARE(state.historyEntries().at(0).rawText, std::optional<QString>(QStringLiteral("the cooper netties")));
        // After two entries, "Kubernetes" has appeared in the text twice, which is not yet enough
        // to learn it.
        QVERIFY(state.learnedVocabulary().isEmpty()); // seen twice only

        state.appendHistory(QStringLiteral("restart Kubernetes now"), 3, std::nullopt);
        // The third entry that uses the word makes it learned.
        QCOMPARE(state.learnedVocabulary(), QStringList{"Kubernetes"});

        // last() is the oldest entry, the first one appended.
        const QUuid first = state.historyEntries().last().id;
        state.updateHistoryEntry(first, QStringLiteral("we ship it on k8s"));
        QCOMPARE(state.historyEntries().last().text, QStringLiteral("we ship it on k8s"));
        state.removeHistoryEntry(first);
        QCOMPARE(state.historyEntries().size(), 2);
        // The state's list must match the underlying HistoryStore after an update and a remove.
        QCOMPARE(state.historyEntries(), fixture.state->historyStore().entries());

        state.clearHistory();
        QVERIFY(state.historyEntries().isEmpty());
        // Clearing writes an empty array to history.json rather than leaving the old file.
        QCOMPARE(QJsonDocument::fromJson(fixture.readFile(QStringLiteral("history.json"))).array(), QJsonArray());
        QCOMPARE(watch.resetCount(), 0);
    }

    void theDataOutlivesARestart()
    {
        AppStateFixture fixture;
        AppState &state = fixture.make();
        state.addHint(QStringLiteral("Qorvane"));
        state.addCorrection(QStringLiteral("Jason"), QStringLiteral("JSON"));
        state.addSnippet(QStringLiteral("sig"), QStringLiteral("Ana"));
        state.appendHistory(QStringLiteral("hello there"), 1.5, std::nullopt);
        // The log gets one pending event and one auto-learned event here, so both statuses and the
        // learned word are persisted.
        state.ingestObservedCorrections({reviewed, learned}, QStringLiteral("Mail"));
        const QStringList hints = state.manualHints();
        const QList<CorrectionRow> rules = state.correctionRows();
        const QList<CorrectionRow> shortcuts = state.snippetRows();
        const QList<HistoryEntry> history = state.historyEntries();
        const QList<CorrectionEvent> events = state.correctionEvents();
        const QStringList learnedTerms = state.learnedVocabulary();

        // remake() builds a new AppState from the same folder, so every list below must have come
        // back from disk.
        AppState &restarted = fixture.remake();
        QCOMPARE(restarted.manualHints(), hints);
        QCOMPARE(restarted.correctionRows(), rules);
        QCOMPARE(restarted.snippetRows(), shortcuts);
        QCOMPARE(restarted.historyEntries(), history);
        QCOMPARE(restarted.correctionEvents(), events);
        QCOMPARE(restarted.learnedVocabulary(), learnedTerms);
    }

    void listModelsShowTheRows()
    {
        AppStateFixture fixture;
        AppState &state = fixture.make();
        state.ingestObservedCorrections({reviewed}, QStringLiteral("Mail"));
        state.appendHistory(QStringLiteral("hello there"), 1.5, std::nullopt);
        // Looks up the role number by its QML role name and reads that role from the given row of
        // column 0.
        const auto value = [](QAbstractItemModel *model, int row, const QByteArray &role) {
            return model->index(row, 0).data(model->roleNames().key(role));
        };
        QCOMPARE(value(state.historyEntriesModel(), 0, "text").toString(), QStringLiteral("hello there"));
        QCOMPARE(value(state.historyEntriesModel(), 0, "entryId").toUuid(), state.historyEntries().first().id);
        QCOMPARE(value(state.historyEntriesModel(), 0, "durationSeconds").toDouble(), 1.5);
        // A history entry with no raw text gives an invalid QVariant, not an empty string.
        QVERIFY(!value(state.historyEntriesModel(), 0, "rawText").isValid());
        QCOMPARE(value(state.pendingCorrectionEventsModel(), 0, "corrected").toString(), reviewed.corrected);
        QCOMPARE(value(state.pendingCorrectionEventsModel(), 0, "appName").toString(), QStringLiteral("Mail"));
        // The status role carries the CorrectionEventStatus enum itself, not a string.
        QCOMPARE(value(state.correctionEventsModel(), 0, "status").value<CorrectionEventStatus>(),
                 CorrectionEventStatus::pending);
    }
};

QTEST_MAIN(AppStateDataTest)
#include "AppStateDataTest.moc"
