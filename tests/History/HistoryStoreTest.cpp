/*
 * Exercises HistoryStore against a real history.json under a temporary home. Each slot gets a
 * fresh TempHome in init, seeds or damages the file with the helpers below, builds a store, and
 * then checks both the in-memory entries and the bytes on disk after flush. Data-driven slots pair
 * a _data function with QFETCH rows. Several tests overwrite the file with a sentinel after
 * loading, so finding the sentinel unchanged after flush proves the store wrote nothing. Tests
 * that need unreadable or unwritable files skip when the testlib rows cannot be produced, and the
 * last test forks a child to interrupt a save.
 */
#include "History/HistoryStore.h"
#include "Support/AppPaths.h"

#include "testlib/HostileFile.h"
#include "testlib/ListFollower.h"
#include "testlib/TempHome.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>

using namespace murvane;

namespace {

// Fixed uppercase UUIDs let tests repeat an id across entries and find it again; idA is also
// reused in lowercase and braced forms.
const QString idA = QStringLiteral("6F1C2E3A-0B4D-4E5F-8A9B-0C1D2E3F4A5B");
const QString idB = QStringLiteral("11111111-2222-4333-8444-555555555555");

// Builds an entry with only the three required members; createdAt defaults to a whole-second UTC
// time, the form the store writes itself.
QJsonObject object(const QString &id, const QString &text, const QString &createdAt = "2026-03-14T09:26:53Z")
{
    return QJsonObject{{"id", id}, {"text", text}, {"createdAt", createdAt}};
}

// Entry i gets a fresh uppercase unbraced id and the text "i", so a text read back tells its
// original position; for example, index 498 holds "498".
QJsonArray numbered(int count)
{
    QJsonArray array;
    for (int i = 0; i < count; ++i)
        array.append(object(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), QString::number(i)));
    return array;
}

// A file that cannot be opened reads as an empty array, so a missing file and an empty file
// compare equal here.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Parent folders are created first because the support directory may not exist yet in a fresh
// home; a failing QVERIFY here returns only from this helper.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

void writeArray(const QString &path, const QJsonArray &array)
{
    // Compact output matches the single-line form the store writes.
    writeAll(path, QJsonDocument(array).toJson(QJsonDocument::Compact));
}

QJsonArray fileArray(const QString &path)
{
    // Content that does not parse, or is not an array, yields an empty array because fromJson then
    // returns a null document.
    return QJsonDocument::fromJson(readAll(path)).array();
}

mode_t modeOf(const QString &path)
{
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    // Masking with 07777 drops the file-type bits, so the result compares directly with 0600 or
    // 0700; a failed stat leaves the zeroed struct and gives 0.
    return info.st_mode & 07777;
}

} // namespace

class HistoryStoreTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempHome> m_home;
    // Recomputed in init because the temporary home, and so the support directory, changes for
    // each test.
    QString m_path;
    // Written over the file after loading; if these bytes survive a flush, the store did not
    // write.
    const QByteArray m_sentinel = "not written by the store";

private slots:
    void init()
    {
        m_home = std::make_unique<test::TempHome>();
        // The path is taken only after the new temporary home is installed.
        m_path = AppPaths::supportDirectory() + QStringLiteral("/history.json");
    }
    void cleanup()
    {
        // A read-only folder would outlive the temporary home.
        QFile::setPermissions(AppPaths::supportDirectory(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                                | QFileDevice::ExeOwner);
        m_home.reset();
    }

    void appendWritesTheFileFormat()
    {
        // The 750 ms fraction lets the test see milliseconds kept in memory but dropped on disk.
        const QDateTime now = QDateTime::fromString("2026-03-14T09:26:53.750Z", Qt::ISODateWithMs);
        // Passes a cap of 500 and a clock that stamps every append with the same instant.
        HistoryStore store(m_path, 500, [now] { return now; });
        store.append("hello", std::nullopt, std::nullopt);
        // Entries are newest first, so "wörld" becomes index 0; the non-ASCII letter checks that
        // UTF-8 survives the round trip.
        store.append("wörld", 2.5, QStringLiteral("world"));

        QCOMPARE(store.entries().size(), 2);
        const HistoryEntry newest = store.entries().first();
        QCOMPARE(newest.text, QStringLiteral("wörld"));
        QCOMPARE(newest.createdAt, now); // the fraction stays in memory
        QVERIFY(store.entries()[0].id != store.entries()[1].id);

        store.flush();
        const QByteArray bytes = readAll(m_path);
        // No newline at all means the file is written compactly, not pretty-printed.
        QVERIFY(!bytes.contains('\n'));
        const QJsonArray array = fileArray(m_path);
        QCOMPARE(array.size(), 2);
        const QJsonObject first = array[0].toObject();
        // QJsonObject keys come back sorted, so this is the alphabetical member list; the optional
        // members appear only when set, as the second entry shows.
        QCOMPARE(first.keys(), (QStringList{"createdAt", "durationSeconds", "id", "rawText", "text"}));
        QCOMPARE(first["createdAt"].toString(), QStringLiteral("2026-03-14T09:26:53Z"));
        QCOMPARE(first["durationSeconds"].toDouble(), 2.5);
        const QString id = first["id"].toString();
        QCOMPARE(id, newest.id.toString(QUuid::WithoutBraces).toUpper());
        // Having at least one letter that differs from its lowercase form shows the id is written
        // uppercase.
        QVERIFY(id != id.toLower());
        QCOMPARE(array[1].toObject().keys(), (QStringList{"createdAt", "id", "text"}));

        // After a restart the date holds whole seconds; everything else is as appended.
        HistoryStore reloaded(m_path);
        QCOMPARE(reloaded.entries().size(), 2);
        HistoryEntry expected = newest;
        // The file holds 09:26:53Z, so the reloaded time is the in-memory 09:26:53.750 minus 750
        // ms.
        expected.createdAt = now.addMSecs(-750);
        QCOMPARE(reloaded.entries().first(), expected);
        QCOMPARE(reloaded.entries()[1].durationSeconds, std::nullopt);
        QCOMPARE(reloaded.entries()[1].rawText, std::nullopt);

        // The history is what the user said: user-only, folder created by the store.
        QCOMPARE(modeOf(m_path), mode_t(0600));
        QCOMPARE(modeOf(AppPaths::supportDirectory()), mode_t(0700));
    }

    void decodesWhatItDoesNotWriteItself()
    {
        // A lowercase id and a +01:00 offset are accepted on read; 10:26:53+01:00 is the same
        // instant as the 09:26:53Z checked below.
        QJsonObject lenient = object(idA.toLower(), "one", "2026-03-14T10:26:53+01:00");
        // An integer 3 decodes as 3.0, a null rawText reads as absent, and an unknown member is
        // ignored rather than rejecting the entry.
        lenient["durationSeconds"] = 3;
        lenient["rawText"] = QJsonValue::Null;
        lenient["futureMember"] = QJsonObject{{"x", 1}};
        writeArray(m_path, {lenient});

        HistoryStore store(m_path);
        QCOMPARE(store.entries().size(), 1);
        const HistoryEntry &entry = store.entries().first();
        QCOMPARE(entry.id, QUuid::fromString(idA));
        QCOMPARE(entry.createdAt, QDateTime::fromString("2026-03-14T09:26:53Z", Qt::ISODate));
        QCOMPARE(entry.durationSeconds, std::optional<double>(3.0));
        QCOMPARE(entry.rawText, std::nullopt);
    }

    // The file is copied aside before anything replaces it; only what decodes is kept in memory.
    void undecodableFileIsKeptAside_data()
    {
        // content is the raw file bytes; kept lists the texts the store is expected to load from
        // them.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("kept"); // texts, in order
        auto json = [](const QJsonArray &array) { return QJsonDocument(array).toJson(QJsonDocument::Compact); };
        auto fixture = [](const QString &name) { return readAll(test::testDataPath(name)); };
        QJsonObject noDate = object(idB, "two");
        noDate.remove("createdAt");
        QJsonObject stringDuration = object(idB, "two");
        stringDuration["durationSeconds"] = "2.5";
        QJsonObject numberRaw = object(idB, "two");
        numberRaw["rawText"] = 7;
        const QJsonObject good = object(idA, "kept");
        const QStringList none;
        const QStringList one {"kept"};

        // Nothing to salvage: the history reads empty.
        QTest::newRow("empty file") << QByteArray() << none;
        // Cut off inside the first object, so no whole entry exists to recover.
        QTest::newRow("not JSON") << QByteArray("[{\"id\":") << none;
        // Valid JSON, but a lone object rather than an array yields no entries.
        QTest::newRow("object instead of array") << QJsonDocument(good).toJson(QJsonDocument::Compact) << none;
        QTest::newRow("string") << QByteArray(R"("history")") << none;

        // One bad entry costs that entry.
        QTest::newRow("cut short after one entry") << fixture("history-truncated.json") << one;
        QTest::newRow("an entry of the wrong type") << fixture("history-one-bad-entry.json") << one;
        QTest::newRow("a number beyond double") << fixture("history-huge-number.json") << one;
        QTest::newRow("one object lacks createdAt") << json({good, noDate}) << one;
        QTest::newRow("id is no UUID") << json({object("not-a-uuid", "one"), good}) << one;
        QTest::newRow("braced UUID") << json({object("{" + idA + "}", "one"), good}) << one;
        // A date needs seconds and a zone and no fraction, and it must exist in the calendar; each
        // of these four rows loses only its own entry.
        QTest::newRow("date with a fraction") << json({good, object(idA, "one", "2026-03-14T09:26:53.250Z")}) << one;
        QTest::newRow("date without a zone") << json({good, object(idA, "one", "2026-03-14T09:26:53")}) << one;
        QTest::newRow("date only") << json({good, object(idA, "one", "2026-03-14")}) << one;
        QTest::newRow("impossible date") << json({good, object(idA, "one", "2026-02-30T09:26:53Z")}) << one;
        // Member types are checked one by one: a numeric text, a string duration or a numeric
        // rawText each drop that entry alone.
        QTest::newRow("text is a number")
            << json({QJsonObject{{"id", idA}, {"text", 1}, {"createdAt", "2026-03-14T09:26:53Z"}}, good}) << one;
        QTest::newRow("duration is a string") << json({stringDuration, good}) << one;
        QTest::newRow("raw text is a number") << json({good, numberRaw}) << one;
    }
    void undecodableFileIsKeptAside()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, kept);
        // The bad content is in place before the store is built, so it is what gets loaded.
        writeAll(m_path, content);
        auto texts = [](const QList<HistoryEntry> &entries) {
            QStringList result;
            for (const HistoryEntry &entry : entries)
                result.append(entry.text);
            return result;
        };
        {
            HistoryStore store(m_path);
            QCOMPARE(texts(store.entries()), kept);
            QVERIFY(store.fileError().endsWith(QStringLiteral("it was kept as history.json.corrupt")));
            // With no matching id the update changes nothing, so the store has no reason to
            // replace the file before it is destroyed.
            store.update(QUuid::createUuid(), "changed"); // nothing to update: no write
        }
        // Both the untouched original and its copy hold the original bytes.
        QCOMPARE(readAll(m_path), content);
        QCOMPARE(readAll(m_path + ".corrupt"), content);

        HistoryStore store(m_path);
        // A second store loads the same damaged file; this time the append does write, replacing
        // the file with the new entry plus whatever was salvaged.
        store.append("fresh", std::nullopt, std::nullopt);
        store.flush();
        QVERIFY(store.fileError().isEmpty());
        // Newest first: "fresh", then the salvaged texts in their original order.
        QCOMPARE(texts(HistoryStore(m_path).entries()), QStringList {"fresh"} + kept);
        // The copy still holds the original bytes after the file was rewritten.
        QCOMPARE(readAll(m_path + ".corrupt"), content);
    }

    void unreadableFileIsNeverReplaced_data() { test::addUnreadableFileRows(); }
    void unreadableFileIsNeverReplaced()
    {
        // Empty when this kind of unreadable file cannot be produced here, in which case the test
        // skips.
        const auto unreadable = test::unreadableFileRow();
        if (!unreadable)
            QSKIP(test::rootSkipReason);
        QVERIFY(test::plant(*unreadable, m_path));

        HistoryStore store(m_path);
        QVERIFY(store.entries().isEmpty());
        QVERIFY(!store.fileError().isEmpty());
        store.append("one", std::nullopt, std::nullopt);
        QCOMPARE(store.entries().size(), 1); // the app carries on in memory
        store.flush();
        QVERIFY(store.fileError().contains(QStringLiteral("history.json")));
        // A failed load must make the store refuse to overwrite the file, even after a change and
        // a flush.
        QVERIFY(test::isIntact(*unreadable, m_path));
    }

    void missingFileReadsEmptyAndIsNotCreated()
    {
        HistoryStore store(m_path);
        QVERIFY(store.entries().isEmpty());
        // Loading a missing file writes nothing; the store creates the file only when it saves.
        QVERIFY(!QFile::exists(m_path));
    }

    void changesThatWriteNothing_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("text");
        QTest::newRow("append empty text") << "append" << QString() << QString();
        // The stored text is precomposed é; the next row spells it as e plus a combining acute,
        // which is canonically equal, so neither counts as a change.
        QTest::newRow("update with the current text") << "update" << idA << QString::fromUtf8("caf\u00e9");
        QTest::newRow("update with a canonically equal text") << "update" << idA << QString::fromUtf8("cafe\u0301");
        QTest::newRow("update with empty text") << "update" << idA << QString();
        QTest::newRow("update of an unknown id") << "update" << QUuid::createUuid().toString() << "other";
    }
    void changesThatWriteNothing()
    {
        QFETCH(QString, operation);
        QFETCH(QString, id);
        QFETCH(QString, text);
        writeArray(m_path, {object(idA, QString::fromUtf8("caf\u00e9")), object(idB, "two")});
        HistoryStore store(m_path);
        const QList<HistoryEntry> before = store.entries();
        // Overwritten after loading, so any write by the store would replace the sentinel.
        writeAll(m_path, m_sentinel);

        if (operation == QLatin1String("append"))
            store.append(text, 1.0, std::nullopt);
        else
            store.update(QUuid::fromString(id), text);

        QCOMPARE(store.entries(), before);
        store.flush();
        QCOMPARE(readAll(m_path), m_sentinel);
    }

    void updateChangesOnlyTheFirstMatchingText()
    {
        QJsonObject timed = object(idA, "one", "2026-03-14T09:00:00Z");
        timed["durationSeconds"] = 4.25;
        timed["rawText"] = "won";
        // idA appears twice; only index 0 changes, and its duration, rawText and createdAt stay as
        // loaded.
        writeArray(m_path, {timed, object(idB, "two"), object(idA, "repeated id")});
        HistoryStore store(m_path);
        const QList<HistoryEntry> before = store.entries();

        store.update(QUuid::fromString(idA), "uno");

        QList<HistoryEntry> expected = before;
        expected[0].text = QStringLiteral("uno");
        QCOMPARE(store.entries(), expected);
        store.flush();
        QCOMPARE(HistoryStore(m_path).entries(), expected);
    }

    void removeAndClear()
    {
        writeArray(m_path, {object(idA, "one"), object(idB, "two"), object(idA, "repeated id")});
        HistoryStore store(m_path);

        // An unknown id still rewrites the file, with unchanged content.
        writeAll(m_path, m_sentinel);
        // Rewriting replaces the sentinel, which is why the reload below matches the three entries
        // in memory.
        store.remove(QUuid::createUuid());
        QCOMPARE(store.entries().size(), 3);
        store.flush();
        QCOMPARE(HistoryStore(m_path).entries(), store.entries());

        // Removes every entry carrying idA, here rows 0 and 2, leaving only "two".
        store.remove(QUuid::fromString(idA));
        QCOMPARE(store.entries().size(), 1);
        QCOMPARE(store.entries().first().text, QStringLiteral("two"));
        store.flush();
        QCOMPARE(HistoryStore(m_path).entries(), store.entries());

        store.clear();
        QVERIFY(store.entries().isEmpty());
        store.flush();
        // Clearing writes an empty array; the file itself remains.
        QCOMPARE(readAll(m_path), QByteArray("[]"));
    }

    void appendKeepsTheNewestUpToTheCap_data()
    {
        QTest::addColumn<int>("loaded");
        QTest::newRow("499 loaded") << 499;
        QTest::newRow("500 loaded: the 501st drops the oldest") << 500;
        QTest::newRow("600 loaded") << 600;
    }
    void appendKeepsTheNewestUpToTheCap()
    {
        QFETCH(int, loaded);
        writeArray(m_path, numbered(loaded));
        HistoryStore store(m_path);
        // With 600 loaded all 600 stay; the cap is applied only when an append comes in.
        QCOMPARE(store.entries().size(), loaded); // loading does not cut
        const QList<HistoryEntry> before = store.entries();

        // A whitespace rawText is kept like any other value.
        store.append("new", std::nullopt, " ");
        QCOMPARE(store.entries().size(), 500);
        QCOMPARE(store.entries().first().text, QStringLiteral("new"));
        // For 600 loaded, the new entry plus the first 499 old ones make 500 and rows 499 to 599
        // drop; for 499 loaded, nothing drops.
        QCOMPARE(store.entries().mid(1), before.first(499));
        store.flush();

        const QJsonArray array = fileArray(m_path);
        QCOMPARE(array.size(), 500);
        QCOMPARE(array[0].toObject()["text"].toString(), QStringLiteral("new"));
        // The last kept text is "498" because numbered gives entry i the text "i".
        QCOMPARE(array[499].toObject()["text"].toString(), QStringLiteral("498"));
    }

    void announcesEachChangeForAListModel_data()
    {
        QTest::addColumn<QJsonArray>("loaded");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");

        // The expected lists use the log format of ListFollower: "insert a-b", "remove a-b" and
        // "change i", in the order the signals arrive.
        const QJsonArray three {object(idA, "one"), object(idB, "two"), object(idA, "repeated id")};
        const QString unknownId = QUuid::createUuid().toString();
        QTest::newRow("append") << three << "append" << "" << "new" << QStringList {"insert 0-0"};
        QTest::newRow("append at the cap evicts the oldest")
            << numbered(500) << "append" << "" << "new" << QStringList {"remove 499-499", "insert 0-0"};
        QTest::newRow("append over the cap evicts the surplus")
            << numbered(600) << "append" << "" << "new" << QStringList {"remove 499-599", "insert 0-0"};
        QTest::newRow("append empty text") << three << "append" << "" << "" << QStringList();
        QTest::newRow("update") << three << "update" << idB << "deux" << QStringList {"change 1"};
        QTest::newRow("update to the same text") << three << "update" << idA << "one" << QStringList();
        // Repeated ids are removed from the highest row down, so each announced index is still
        // valid in the follower's copy when it arrives.
        QTest::newRow("remove a repeated id, last first")
            << three << "remove" << idA << "" << QStringList {"remove 2-2", "remove 0-0"};
        QTest::newRow("remove an unknown id") << three << "remove" << unknownId << "" << QStringList();
        QTest::newRow("clear") << three << "clear" << "" << "" << QStringList {"remove 0-2"};
        QTest::newRow("clear an empty history") << QJsonArray() << "clear" << "" << "" << QStringList();
    }
    void announcesEachChangeForAListModel()
    {
        QFETCH(QJsonArray, loaded);
        QFETCH(QString, operation);
        QFETCH(QString, id);
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        writeArray(m_path, loaded);
        HistoryStore store(m_path);
        // The follower mirrors the rows only from the signals; comparing its rows with entries
        // afterwards shows the signals described the change exactly.
        test::ListFollower follower(store, &HistoryStore::entries);
        // entryInserted carries one row, passed on as a one-row range.
        connect(&store, &HistoryStore::entryInserted, this, [&](int i) { follower.inserted(i, i); });
        connect(&store, &HistoryStore::entriesRemoved, this, [&](int a, int b) { follower.removed(a, b); });
        connect(&store, &HistoryStore::entryChanged, this, [&](int i) { follower.changed(i); });

        if (operation == QLatin1String("append"))
            store.append(text, std::nullopt, std::nullopt);
        else if (operation == QLatin1String("update"))
            store.update(QUuid::fromString(id), text);
        else if (operation == QLatin1String("remove"))
            store.remove(QUuid::fromString(id));
        else
            store.clear();

        QCOMPARE(follower.log, expected);
        QCOMPARE(follower.rows, store.entries());
    }

    void blankTextIsStored()
    {
        HistoryStore store(m_path);
        // Whitespace alone is not empty text, so it is stored.
        store.append(" ", std::nullopt, std::nullopt);
        store.flush();
        QCOMPARE(HistoryStore(m_path).entries().size(), 1);
        QCOMPARE(HistoryStore(m_path).entries().first().text, QStringLiteral(" "));
    }

    void failedWriteIsToldAndKeptForTheNextWrite_data() { test::addWriteBlockerRows(); }
    void failedWriteIsToldAndKeptForTheNextWrite()
    {
        const auto blocker = test::writeBlockerRow();
        if (!blocker)
            QSKIP(test::rootSkipReason);
        HistoryStore store(m_path);
        // Counts error transitions: one when writes start failing, one when a later write
        // succeeds.
        QSignalSpy errorChanged(&store, &HistoryStore::fileErrorChanged);
        QVERIFY(test::plant(*blocker, m_path));

        store.append("one", std::nullopt, std::nullopt);
        store.append("two", 1.5, std::nullopt);
        // Renames the newest entry, "two", to "deux" while writes still fail.
        store.update(store.entries().first().id, "deux");
        // The writer reports back through the event loop.
        QTRY_VERIFY(store.fileError().startsWith(QStringLiteral("history.json could not be saved")));
        store.flush();
        // Several failed writes in a row give one signal, not one per change.
        QCOMPARE(errorChanged.size(), 1);

        QVERIFY(test::remove(*blocker, m_path));
        store.append("three", std::nullopt, std::nullopt);
        store.flush();
        // The first write that succeeds carries every pending change: [three, deux, one], so
        // "deux" sits at index 1.
        QVERIFY(store.fileError().isEmpty());
        QCOMPARE(errorChanged.size(), 2);
        QCOMPARE(HistoryStore(m_path).entries().size(), 3);
        QCOMPARE(HistoryStore(m_path).entries()[1].text, QStringLiteral("deux"));
    }

    // A clear that cannot reach the disk would come back at the next launch: it keeps the entries.
    void clearThatCannotWriteKeepsTheEntries_data() { test::addWriteBlockerRows(); }
    void clearThatCannotWriteKeepsTheEntries()
    {
        const auto blocker = test::writeBlockerRow();
        if (!blocker)
            QSKIP(test::rootSkipReason);
        HistoryStore store(m_path);
        QVERIFY(test::plant(*blocker, m_path));
        store.append("one", std::nullopt, std::nullopt);
        store.append("two", std::nullopt, std::nullopt);
        QSignalSpy removed(&store, &HistoryStore::entriesRemoved);

        // clear returns false when it cannot write, and neither the entries nor any signal change.
        QVERIFY(!store.clear());
        QCOMPARE(store.entries().size(), 2);
        QVERIFY(removed.isEmpty());
        QVERIFY(store.fileError().startsWith(QStringLiteral("history.json could not be saved")));

        QVERIFY(test::remove(*blocker, m_path));
        // Once the blocker is gone the same call succeeds and clears the error.
        QVERIFY(store.clear());
        QVERIFY(store.entries().isEmpty());
        QVERIFY(store.fileError().isEmpty());
        QVERIFY(HistoryStore(m_path).entries().isEmpty());
    }

    // Changes never wait for the disk; however they pile up, the file ends in the last state,
    // also when the store goes without an explicit flush (the app quitting).
    void burstOfChangesEndsInTheLastState()
    {
        QList<QUuid> ids;
        {
            // With a cap of 50, 200 appends leave texts 199 down to 150; removing index 1 (text
            // "198") leaves 49 entries.
            HistoryStore store(m_path, 50);
            for (int i = 0; i < 200; ++i)
                store.append(QString::number(i), std::nullopt, std::nullopt);
            store.remove(store.entries()[1].id);
            for (const HistoryEntry &entry : store.entries())
                ids.append(entry.id);
        }
        QList<QUuid> reloaded;
        const HistoryStore again(m_path);
        for (const HistoryEntry &entry : again.entries())
            reloaded.append(entry.id);
        QCOMPARE(reloaded, ids);
    }

    // A process killed while its writer is halfway through a save leaves the previous file whole.
    void killedMidSaveLeavesThePreviousFile()
    {
        // Large entries make a save long enough to be caught in the middle.
        QJsonArray big;
        // 480 entries of 40000 characters make a file of about 19 MB, giving the save time to be
        // interrupted.
        const QString text(40000, QLatin1Char('x'));
        for (int i = 0; i < 480; ++i)
            big.append(object(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), text));
        writeArray(m_path, big);
        const QByteArray previous = readAll(m_path);
        const QString folder = QFileInfo(m_path).absolutePath();

        bool caught = false;
        // Each attempt forks a child that loads, appends and flushes while the parent watches its
        // open files.
        for (int attempt = 0; attempt < 20 && !caught; ++attempt) {
            const pid_t child = ::fork();
            QVERIFY(child >= 0);
            if (child == 0) {
                HistoryStore store(m_path);
                store.append(QStringLiteral("new"), std::nullopt, std::nullopt);
                store.flush();
                ::_exit(0);
            }
            // True means the child had another file open in the folder, that is, its save had
            // started but not replaced history.json.
            caught = waitForOpenFileIn(child, folder);
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
            if (!caught)
                writeAll(m_path, previous); // the save finished first: try again
        }
        if (!caught)
            QSKIP("no save was caught in the middle");
        // The killed save must leave the old bytes exactly, and all 480 entries must still load.
        QCOMPARE(readAll(m_path), previous);
        QCOMPARE(HistoryStore(m_path).entries().size(), 480);
    }

private:
    // True once `pid` holds a file open in `folder` for writing (its save in progress); false
    // once it has exited.
    static bool waitForOpenFileIn(pid_t pid, const QString &folder)
    {
        // On Linux each entry here is a symlink naming a file the process holds open.
        const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
        for (;;) {
            // Reaps the child if it has exited; no save can be caught after that.
            if (::waitpid(pid, nullptr, WNOHANG) == pid)
                return false;
            for (const QString &fd : QDir(fds).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)) {
                const QString target = QFile::symLinkTarget(fds + QLatin1Char('/') + fd);
                // Any open file in the folder other than history.json counts as a save in
                // progress.
                if (target.startsWith(folder) && !target.endsWith(QStringLiteral("history.json")))
                    return true;
            }
        }
    }
};

// Runs without a GUI but with a QCoreApplication, whose event loop QTRY_VERIFY and the store's
// queued reports need.
QTEST_GUILESS_MAIN(HistoryStoreTest)
#include "HistoryStoreTest.moc"
