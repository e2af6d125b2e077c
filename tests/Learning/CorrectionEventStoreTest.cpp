/*
 * Tests CorrectionEventStore against a JSON file kept by a per-test fixture. The cases cover the
 * file it writes: a compact, newest-first array with whole-second UTC dates, upper-case ids
 * without braces, and appName only when set. They also cover the cap on kept events, status
 * changes by id, lenient reading, and how undecodable content is dropped while the file is copied
 * aside. The helpers build either raw JSON to write as file content or CorrectionEvent values to
 * add. init gives each test function a fresh fixture, and cleanup releases it.
 */
#include "Learning/CorrectionEventStore.h"

#include "Learning/StoreFileFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <memory>

using namespace murvane;
using EventStatus = CorrectionEvent::Status;

namespace {

// Two fixed ids. setStatusChangesTheFirstMatch writes idA twice to show that only the first match
// changes.
const QString idA = QStringLiteral("6F1C2E3A-0B4D-4E5F-8A9B-0C1D2E3F4A5B");
const QString idB = QStringLiteral("11111111-2222-4333-8444-555555555555");

// Builds an event as raw JSON in the form the store accepts. The corrected text is the original
// upper-cased. The defaults are the pending status and a whole-second UTC date.
QJsonObject object(const QString &id, const QString &original, const QString &status = QStringLiteral("pending"),
                   const QString &createdAt = QStringLiteral("2026-03-14T09:26:53Z"))
{
    return QJsonObject {{"id", id}, {"original", original}, {"corrected", original.toUpper()},
                        {"createdAt", createdAt}, {"status", status}};
}

// Gives `count` events whose originals are "0" to "count-1" in array order, each with a fresh
// upper-case id without braces. Because the store is newest first, "0" counts as the newest.
QJsonArray numbered(int count)
{
    QJsonArray array;
    for (int i = 0; i < count; ++i)
        array.append(object(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), QString::number(i)));
    return array;
}

// The date carries 750 ms that the file cannot keep, which addWritesTheFileFormat uses. The
// corrected text is the original followed by "!", and the status is autoLearned.
CorrectionEvent makeEvent(const QString &original, std::optional<QString> appName = std::nullopt)
{
    return CorrectionEvent {QUuid::createUuid(), original, original + QStringLiteral("!"), std::move(appName),
                            QDateTime::fromString(QStringLiteral("2026-03-14T09:26:53.750Z"), Qt::ISODateWithMs),
                            EventStatus::autoLearned};
}

// Produces file content in the same compact form the store writes.
QByteArray compact(const QJsonArray &array)
{
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

QStringList originals(const QList<CorrectionEvent> &events)
{
    QStringList result;
    for (const CorrectionEvent &event : events)
        result.append(event.original);
    return result;
}

} // namespace

class CorrectionEventStoreTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::StoreFileFixture> m_file;

private slots:
    void init()
    {
        m_file = std::make_unique<test::StoreFileFixture>(QStringLiteral("correction-events.json"));
    }
    void cleanup() { m_file.reset(); }

    void addWritesTheFileFormat()
    {
        CorrectionEventStore store(m_file->path);
        const CorrectionEvent withoutApp = makeEvent(QStringLiteral("John"));
        const CorrectionEvent withApp = makeEvent(QString::fromUtf8("café"), QStringLiteral("Text Editor"));
        store.add(withoutApp);
        store.add(withApp);
        // add puts each new event first, so withApp, added second, is at index 0.
        QCOMPARE(store.events(), (QList<CorrectionEvent> {withApp, withoutApp}));

        const QByteArray bytes = test::readBytes(m_file->path);
        // No newline means the store writes compact JSON.
        QVERIFY(!bytes.contains('\n'));
        const QJsonArray array = QJsonDocument::fromJson(bytes).array();
        QCOMPARE(array.size(), 2);
        const QJsonObject newest = array[0].toObject();
        // QJsonObject lists keys in sorted order. appName appears only for the event that has one,
        // as the next key check for the older event shows.
        QCOMPARE(newest.keys(), (QStringList {"appName", "corrected", "createdAt", "id", "original", "status"}));
        QCOMPARE(newest["id"].toString(), withApp.id.toString(QUuid::WithoutBraces).toUpper());
        // The 750 ms fraction is gone, and the date is written in UTC with Z.
        QCOMPARE(newest["createdAt"].toString(), QStringLiteral("2026-03-14T09:26:53Z"));
        QCOMPARE(newest["status"].toString(), QStringLiteral("autoLearned"));
        QCOMPARE(newest["original"].toString(), QString::fromUtf8("café"));
        QCOMPARE(array[1].toObject().keys(), (QStringList {"corrected", "createdAt", "id", "original", "status"}));

        // Read back, the date holds whole seconds and the absent name stays absent.
        const CorrectionEventStore reloaded(m_file->path);
        QCOMPARE(reloaded.events().size(), 2);
        CorrectionEvent expected = withoutApp;
        // The reloaded date is the added one less its 750 ms fraction, i.e. whole seconds.
        // Everything else round-trips unchanged.
        expected.createdAt = withoutApp.createdAt.addMSecs(-750);
        QCOMPARE(reloaded.events()[1], expected);
        QCOMPARE(reloaded.events()[1].appName, std::nullopt);
        QCOMPARE(reloaded.events()[0].appName, std::optional<QString>(QStringLiteral("Text Editor")));
    }

    void statusesRoundTrip()
    {
        test::writeBytes(m_file->path, compact({object(idA, "a", "pending"), object(idB, "b", "accepted"),
                                  object(QUuid::createUuid().toString(QUuid::WithoutBraces), "c", "dismissed"),
                                  object(QUuid::createUuid().toString(QUuid::WithoutBraces), "d", "autoLearned")}));
        const CorrectionEventStore store(m_file->path);
        QCOMPARE(store.events().size(), 4);
        QList<EventStatus> statuses;
        for (const CorrectionEvent &event : store.events())
            statuses.append(event.status);
        QCOMPARE(statuses, (QList<EventStatus> {EventStatus::pending, EventStatus::accepted, EventStatus::dismissed, EventStatus::autoLearned}));
        // rawValue gives the same spelling the file uses.
        QCOMPARE(rawValue(CorrectionEventStatus::autoLearned), QStringLiteral("autoLearned"));
    }

    void addKeepsTheNewestUpToTheCap_data()
    {
        QTest::addColumn<int>("loaded");
        QTest::newRow("199 loaded") << 199;
        // The rows sit around the cap of 200: just below it, exactly at it, and above it.
        QTest::newRow("200 loaded: the 201st pushes the oldest out") << 200;
        QTest::newRow("250 loaded") << 250;
    }
    void addKeepsTheNewestUpToTheCap()
    {
        QFETCH(int, loaded);
        test::writeBytes(m_file->path, compact(numbered(loaded)));
        CorrectionEventStore store(m_file->path);
        // A file holding 250 events loads all 250. The cap applies only when add writes.
        QCOMPARE(store.events().size(), loaded); // loading does not cut
        const QList<CorrectionEvent> before = store.events();

        store.add(makeEvent(QStringLiteral("new")));
        // 199 loaded gives 200, 200 loaded gives 200, and 250 loaded gives 200.
        const int expected = qMin(loaded + 1, 200);
        QCOMPARE(store.events().size(), expected);
        QCOMPARE(store.events().first().original, QStringLiteral("new"));
        // The new event is followed by the newest expected-1 of those loaded, and the oldest fall
        // off the end.
        QCOMPARE(store.events().mid(1), before.first(expected - 1));

        const QJsonArray array = QJsonDocument::fromJson(test::readBytes(m_file->path)).array();
        QCOMPARE(array.size(), expected);
        // Originals match array indexes, so the last one kept is index expected-2. For 250 loaded,
        // "new" plus "0" to "198" are kept, and the last is "198".
        QCOMPARE(array.last().toObject()["original"].toString(), QString::number(expected - 2));
    }

    void smallerCap()
    {
        // A cap of 2 passed to the constructor limits memory and file alike.
        CorrectionEventStore store(m_file->path, 2);
        for (const char *original : {"a", "b", "c"})
            store.add(makeEvent(QString::fromLatin1(original)));
        QCOMPARE(originals(store.events()), (QStringList {"c", "b"}));
        QCOMPARE(originals(CorrectionEventStore(m_file->path).events()), (QStringList {"c", "b"}));
    }

    void setStatusChangesTheFirstMatch()
    {
        // idA appears first and third. Only the first occurrence is updated, which is why only
        // expected[0] changes.
        test::writeBytes(m_file->path, compact({object(idA, "a"), object(idB, "b"), object(idA, "repeated id")}));
        CorrectionEventStore store(m_file->path);
        QList<CorrectionEvent> expected = store.events();

        store.setStatus(EventStatus::accepted, QUuid::fromString(idA));
        expected[0].status = EventStatus::accepted;
        QCOMPARE(store.events(), expected);
        QCOMPARE(CorrectionEventStore(m_file->path).events(), expected);

        // An unknown id changes nothing and writes nothing.
        test::writeBytes(m_file->path, m_file->sentinel);
        store.setStatus(EventStatus::dismissed, QUuid::createUuid());
        QCOMPARE(store.events(), expected);
        QCOMPARE(test::readBytes(m_file->path), m_file->sentinel);
    }

    // What the writer does not produce itself but reads.
    void decodesLenientForms()
    {
        // The reader accepts a lower-case id and a date with an offset. 10:26:53+01:00 reads as
        // the same instant as 09:26:53Z.
        QJsonObject event = object(idA.toLower(), "a", "dismissed", "2026-03-14T10:26:53+01:00");
        // A null appName reads as absent, and an unknown member is ignored.
        event["appName"] = QJsonValue::Null;
        event["futureMember"] = QJsonObject {{"x", 1}};
        // Leading whitespace and indented output are also accepted.
        test::writeBytes(m_file->path, QByteArray(" \n") + QJsonDocument(QJsonArray {event}).toJson(QJsonDocument::Indented));

        const CorrectionEventStore store(m_file->path);
        QCOMPARE(store.events().size(), 1);
        const CorrectionEvent &read = store.events().first();
        QCOMPARE(read.id, QUuid::fromString(idA));
        QCOMPARE(read.appName, std::nullopt);
        QCOMPARE(read.createdAt, QDateTime::fromString(QStringLiteral("2026-03-14T09:26:53Z"), Qt::ISODate));
        QCOMPARE(read.status, EventStatus::dismissed);
        QVERIFY(store.fileError().isEmpty());
    }

    // An event that does not decode costs that event only (a file that is no list, all of it); the
    // file is kept aside and stays in place until the next change.
    void undecodableEventsAreLeftOutAndTheFileKeptAside_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("kept");
        // The good event comes first and one altered event second. In every row except the last
        // three, only "good" survives.
        const QJsonObject good = object(idB, "good");
        auto without = [&](const QString &member) {
            QJsonObject changed = object(idA, "a");
            changed.remove(member);
            return compact({good, changed});
        };
        auto with = [&](const QString &member, const QJsonValue &value) {
            QJsonObject changed = object(idA, "a");
            changed[member] = value;
            return compact({good, changed});
        };

        QTest::newRow("status outside the raw values") << compact({good, object(idA, "a", "learned")}) << QStringList {"good"};
        // Status must match a raw value exactly, so "Pending" fails where "pending" would pass.
        QTest::newRow("status in another case") << compact({good, object(idA, "a", "Pending")}) << QStringList {"good"};
        // The reader rejects dates with fractional seconds or without a zone, even though it
        // accepts an offset.
        QTest::newRow("date with fractional seconds") << compact({good, object(idA, "a", "pending", "2026-03-14T09:26:53.250Z")}) << QStringList {"good"};
        QTest::newRow("date without a zone") << compact({good, object(idA, "a", "pending", "2026-03-14T09:26:53")}) << QStringList {"good"};
        QTest::newRow("date as a number") << with("createdAt", 795000000) << QStringList {"good"};
        QTest::newRow("no id") << without("id") << QStringList {"good"};
        QTest::newRow("no original") << without("original") << QStringList {"good"};
        QTest::newRow("no corrected") << without("corrected") << QStringList {"good"};
        QTest::newRow("no date") << without("createdAt") << QStringList {"good"};
        QTest::newRow("no status") << without("status") << QStringList {"good"};
        QTest::newRow("braced id") << compact({good, object("{" + idA + "}", "a")}) << QStringList {"good"};
        QTest::newRow("id is no UUID") << compact({good, object("not-a-uuid", "a")}) << QStringList {"good"};
        QTest::newRow("application name is a number") << with("appName", 7) << QStringList {"good"};
        QTest::newRow("corrected text is null") << with("corrected", QJsonValue::Null) << QStringList {"good"};
        // An array member that is not an object is dropped on its own.
        QTest::newRow("an array member") << compact({good, QJsonArray {1}}) << QStringList {"good"};
        // These three rows lose everything: a top-level object, JSON cut short by three bytes, and
        // an empty file.
        QTest::newRow("an object, not an array") << QJsonDocument(good).toJson(QJsonDocument::Compact) << QStringList {};
        QTest::newRow("truncated") << compact({good}).chopped(3) << QStringList {};
        QTest::newRow("empty file") << QByteArray() << QStringList {};
    }
    void undecodableEventsAreLeftOutAndTheFileKeptAside()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, kept);
        test::writeBytes(m_file->path, content);
        {
            CorrectionEventStore store(m_file->path);
            QCOMPARE(originals(store.events()), kept);
            // The error text names the copy kept beside the file.
            QVERIFY(store.fileError().endsWith(QStringLiteral("it was kept as correction-events.json.corrupt")));
            // With no matching id nothing changes, so the original file must stay as written.
            store.setStatus(EventStatus::accepted, QUuid::createUuid()); // nothing to change: no write
        }
        QCOMPARE(test::readBytes(m_file->path), content);
        // After loading, the file and its .corrupt copy both hold the bad content unchanged.
        QCOMPARE(test::readBytes(m_file->path + ".corrupt"), content);

        CorrectionEventStore store(m_file->path);
        // The first add rewrites the file from what was decoded and clears the error. The .corrupt
        // copy stays as it was.
        store.add(makeEvent(QStringLiteral("fresh")));
        QVERIFY(store.fileError().isEmpty());
        // The rewritten file holds the new event first, followed by the events kept from the bad
        // file.
        QCOMPARE(originals(CorrectionEventStore(m_file->path).events()), QStringList {"fresh"} + kept);
        QCOMPARE(test::readBytes(m_file->path + ".corrupt"), content);
    }

    void missingFileReadsEmptyAndIsNotCreated()
    {
        const CorrectionEventStore store(m_file->path);
        QVERIFY(store.events().isEmpty());
        QVERIFY(store.fileError().isEmpty());
        // Reading alone never creates the file.
        QVERIFY(!QFile::exists(m_file->path));
    }
};

QTEST_GUILESS_MAIN(CorrectionEventStoreTest)
#include "CorrectionEventStoreTest.moc"
