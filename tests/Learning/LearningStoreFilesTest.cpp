// What both learning stores promise about their files: nothing the user had is lost, and a store
// carries on in memory when its file cannot be written.
#include "Learning/CorrectionEventStore.h"
#include "Learning/LearnedVocabularyStore.h"
#include "Support/AppPaths.h"

#include "testlib/HostileFile.h"
#include "testlib/TempHome.h"

#include <QFile>
#include <QTest>

#include <sys/stat.h>

#include <functional>
#include <memory>

using namespace murvane;

namespace {

// One store behind the few operations these tests need.
struct StoreUnderTest {
    QString name;
    QString path;
    std::function<void(const QString &)> change; // adds one item and writes
    std::function<qsizetype()> size;
    std::function<QString()> error;
    std::function<qsizetype(const QString &)> sizeOnDisk; // as a fresh store reads the file
};

StoreUnderTest eventStore(const QString &path)
{
    auto store = std::make_shared<CorrectionEventStore>(path);
    return {QStringLiteral("correction-events.json"), path,
            [store](const QString &text) {
                store->add({QUuid::createUuid(), text, text, std::nullopt, QDateTime::currentDateTimeUtc(),
                            CorrectionEventStatus::pending});
            },
            [store] { return store->events().size(); }, [store] { return store->fileError(); },
            [](const QString &at) { return CorrectionEventStore(at).events().size(); }};
}

StoreUnderTest vocabularyStore(const QString &path)
{
    auto store = std::make_shared<LearnedVocabularyStore>(path);
    return {QStringLiteral("learned-vocabulary.json"), path, [store](const QString &text) { store->merge({text}); },
            [store] { return store->terms().size(); }, [store] { return store->fileError(); },
            [](const QString &at) { return LearnedVocabularyStore(at).terms().size(); }};
}

mode_t modeOf(const QString &path)
{
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

} // namespace

class LearningStoreFilesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempHome> m_home;

    // Each store in a folder of its own, so that a blocker planted for one leaves the other alone.
    QString pathOf(const QString &folder, const QString &name) const
    {
        return AppPaths::supportDirectory() + QLatin1Char('/') + folder + QLatin1Char('/') + name;
    }
    QList<std::function<StoreUnderTest()>> stores() const
    {
        const QString events = pathOf(QStringLiteral("events"), QStringLiteral("correction-events.json"));
        const QString vocabulary = pathOf(QStringLiteral("vocabulary"), QStringLiteral("learned-vocabulary.json"));
        return {[events] { return eventStore(events); }, [vocabulary] { return vocabularyStore(vocabulary); }};
    }

private slots:
    void init() { m_home = std::make_unique<test::TempHome>(); }
    void cleanup()
    {
        // A read-only folder would outlive the temporary home.
        for (const QString &folder : {QStringLiteral("events"), QStringLiteral("vocabulary")})
            QFile::setPermissions(AppPaths::supportDirectory() + QLatin1Char('/') + folder,
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_home.reset();
    }

    // The stores make their folder when it is missing, user-only: nothing is lost on a fresh
    // system where no other file has been saved yet.
    void firstWriteCreatesAPrivateFolder()
    {
        for (const auto &make : stores()) {
            StoreUnderTest store = make();
            QVERIFY(!QFile::exists(QFileInfo(store.path).absolutePath()));
            store.change(QStringLiteral("Kubernetes"));
            QVERIFY2(store.error().isEmpty(), qPrintable(store.error()));
            QCOMPARE(store.sizeOnDisk(store.path), 1);
            QCOMPARE(modeOf(store.path), mode_t(0600));
            QCOMPARE(modeOf(QFileInfo(store.path).absolutePath()), mode_t(0700));
        }
    }

    void unreadableFileIsNeverReplaced_data() { test::addUnreadableFileRows(); }
    void unreadableFileIsNeverReplaced()
    {
        const auto unreadable = test::unreadableFileRow();
        if (!unreadable)
            QSKIP(test::rootSkipReason);
        for (const auto &make : stores()) {
            QVERIFY(test::plant(*unreadable, make().path));
            StoreUnderTest store = make();
            QCOMPARE(store.size(), 0);
            QVERIFY(store.error().contains(store.name));
            store.change(QStringLiteral("Kubernetes"));
            QCOMPARE(store.size(), 1); // the app carries on in memory
            QVERIFY(store.error().contains(QStringLiteral("was not saved")));
            QVERIFY(test::isIntact(*unreadable, store.path));
        }
    }

    void failedWriteIsToldAndKeptForTheNextWrite_data() { test::addWriteBlockerRows(); }
    void failedWriteIsToldAndKeptForTheNextWrite()
    {
        const auto blocker = test::writeBlockerRow();
        if (!blocker)
            QSKIP(test::rootSkipReason);
        for (const auto &make : stores()) {
            StoreUnderTest store = make();
            QVERIFY(test::plant(*blocker, store.path));
            store.change(QStringLiteral("Kubernetes"));
            store.change(QStringLiteral("GitHub"));
            QCOMPARE(store.size(), 2);
            QVERIFY(store.error().startsWith(store.name + QStringLiteral(" could not be saved")));

            QVERIFY(test::remove(*blocker, store.path));
            store.change(QStringLiteral("Grafana"));
            QVERIFY(store.error().isEmpty());
            QCOMPARE(store.sizeOnDisk(store.path), 3);
        }
    }
};

QTEST_GUILESS_MAIN(LearningStoreFilesTest)
#include "LearningStoreFilesTest.moc"
