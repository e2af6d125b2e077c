#include "Settings/SettingsStore.h"

#include "testlib/HostileFile.h"
#include "testlib/TempHome.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace murvane;

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class JsonSettingsStoreTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempHome> m_home;
    QString m_path;

private slots:
    void init()
    {
        m_home = std::make_unique<test::TempHome>();
        m_path = m_home->configHome() + QStringLiteral("/Murvane/settings.json");
    }
    void cleanup()
    {
        QFile::setPermissions(QFileInfo(m_path).absolutePath(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_home.reset();
    }

    void corruptFileIsKeptAside_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not JSON") << readAll(test::testDataPath("settings-truncated.json"));
        QTest::newRow("array") << QByteArray(R"([{"launchAtLogin": true}])");
    }
    void corruptFileIsKeptAside()
    {
        QFETCH(QByteArray, content);
        QVERIFY(!content.isEmpty());
        QVERIFY(QDir().mkpath(QFileInfo(m_path).absolutePath()));
        QFile file(m_path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();

        JsonSettingsStore store(m_path);
        QVERIFY(store.snapshot().isEmpty());
        QVERIFY(store.fileError().endsWith(QStringLiteral("it was kept as settings.json.corrupt")));
        QCOMPARE(readAll(m_path + ".corrupt"), content);
        store.setValue(QStringLiteral("key"), true);
        QVERIFY(store.fileError().isEmpty());
        QCOMPARE(QJsonDocument::fromJson(readAll(m_path)).object().value("key"), QJsonValue(true));
        QCOMPARE(readAll(m_path + ".corrupt"), content);
    }

    void unreadableFileIsNeverReplaced_data() { test::addUnreadableFileRows(); }
    void unreadableFileIsNeverReplaced()
    {
        const auto unreadable = test::unreadableFileRow();
        if (!unreadable)
            QSKIP(test::rootSkipReason);
        QVERIFY(test::plant(*unreadable, m_path));

        JsonSettingsStore store(m_path);
        QVERIFY(!store.fileError().isEmpty());
        QSignalSpy failed(&store, &SettingsStore::writeFailed);
        store.setValue(QStringLiteral("key"), QStringLiteral("value"));
        QCOMPARE(store.value(QStringLiteral("key")), QVariant(QStringLiteral("value")));
        QCOMPARE(failed.size(), 1);
        QVERIFY(failed.first().first().toString().startsWith(QStringLiteral("settings.json was not saved")));
        QVERIFY(test::isIntact(*unreadable, m_path));
    }

    void failedWriteIsToldAndKeptForTheNextWrite_data() { test::addWriteBlockerRows(); }
    void failedWriteIsToldAndKeptForTheNextWrite()
    {
        const auto blocker = test::writeBlockerRow();
        if (!blocker)
            QSKIP(test::rootSkipReason);
        JsonSettingsStore store(m_path);
        QSignalSpy failed(&store, &SettingsStore::writeFailed);
        QVERIFY(test::plant(*blocker, m_path));

        store.setValue(QStringLiteral("first"), 1);
        store.remove(QStringLiteral("first"));
        store.setValue(QStringLiteral("second"), 2);
        QCOMPARE(failed.size(), 3);
        QVERIFY(store.fileError().startsWith(QStringLiteral("settings.json could not be saved")));

        QVERIFY(test::remove(*blocker, m_path));
        store.setValue(QStringLiteral("third"), 3);
        QCOMPARE(failed.size(), 3);
        QVERIFY(store.fileError().isEmpty());
        const QJsonObject saved = QJsonDocument::fromJson(readAll(m_path)).object();
        QCOMPARE(saved.keys(), (QStringList {"second", "third"}));
    }
};

QTEST_GUILESS_MAIN(JsonSettingsStoreTest)
#include "JsonSettingsStoreTest.moc"
