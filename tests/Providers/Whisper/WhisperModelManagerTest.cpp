/*
 * Tests how the model manager finds a downloaded model on disk, judged by names alone. The model
 * folder sits under the data home, and each test runs in a fresh temporary home. A helper
 * fabricates folders and empty files under the model folder, so no layout row needs a real model.
 * The presence test checks that the static download check, the static file lookup and a newly
 * built manager's state all agree for the same layout.
 */
#include "Providers/Whisper/WhisperModelManager.h"
#include "testlib/TempHome.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace murvane;

namespace {

// Repository path under the model folder, with a trailing slash so fabricate creates it as a
// folder when listed alone and rows can append to it.
const QString repository = QStringLiteral("models/ggerganov/whisper.cpp/");

// Creates each path under `root`: a trailing "/" makes a folder, anything else an empty file.
void fabricate(const QString &root, const QStringList &paths)
{
    for (const QString &path : paths) {
        // Paths are relative; the root and a slash are prepended.
        const QString full = root + QLatin1Char('/') + path;
        if (path.endsWith(QLatin1Char('/'))) {
            QVERIFY(QDir().mkpath(full));
            continue;
        }
        // Parent folders are created first, because opening a file for writing does not create
        // them.
        QVERIFY(QDir().mkpath(QFileInfo(full).path()));
        QFile file(full);
        // Opening for writing creates the empty file; the checks never read its contents.
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
}

} // namespace

class WhisperModelManagerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TempHome> m_home;

private slots:
    void init() { m_home = std::make_unique<test::TempHome>(); }
    void cleanup() { m_home.reset(); }

    void modelFolderIsInTheDataFolder()
    {
        QCOMPARE(WhisperModelManager::modelFolder(), m_home->dataHome() + QStringLiteral("/Murvane/WhisperModels"));
    }

    // Only names count: a folder under the repository whose name contains the variant, holding a
    // name that ends in the model suffix.
    void presence_data()
    {
        QTest::addColumn<QStringList>("paths");
        // modelFile is relative to the model folder; the lookup returns it with the folder
        // prepended.
        QTest::addColumn<QString>("modelFile"); // empty: absent

        const QString variantFolder = repository + QStringLiteral("large-v3-v20240930_626MB/");
        QTest::newRow("no model folder") << QStringList() << "";
        QTest::newRow("empty repository") << QStringList{repository} << "";
        QTest::newRow("model in the variant folder")
            << QStringList{variantFolder + "ggml-large-v3-turbo.bin"} << variantFolder + "ggml-large-v3-turbo.bin";
        QTest::newRow("a model file alone is enough, other parts not checked")
            << QStringList{variantFolder + "x.bin", variantFolder + "notes.txt"} << variantFolder + "x.bin";
        // Neither name ends in ".bin", so a partial download ending in ".part" does not count.
        QTest::newRow("only other parts") << QStringList{variantFolder + "config.json", variantFolder + "ggml.bin.part"}
                                          << "";
        QTest::newRow("folder name merely contains the variant")
            << QStringList{repository + "openai_whisper-large-v3-v20240930_626MB-q5/m.bin"}
            << repository + "openai_whisper-large-v3-v20240930_626MB-q5/m.bin";
        // A variant folder without a model does not stop the search; a later matching folder is
        // still found.
        QTest::newRow("first folder without a model, second with one")
            << QStringList{repository + "a-large-v3-v20240930_626MB/readme.md",
                           repository + "b-large-v3-v20240930_626MB/m.bin"}
            << repository + "b-large-v3-v20240930_626MB/m.bin";
        QTest::newRow("variant is case-sensitive") << QStringList{repository + "large-v3-v20240930_626mb/m.bin"} << "";
        QTest::newRow("suffix is case-sensitive") << QStringList{variantFolder + "m.BIN"} << "";
        // The model file must sit inside a variant folder; a file directly in the repository is
        // ignored.
        QTest::newRow("model beside the variant folder") << QStringList{variantFolder, repository + "m.bin"} << "";
        QTest::newRow("variant name on a file") << QStringList{repository + "large-v3-v20240930_626MB.bin"} << "";
        QTest::newRow("other repository")
            << QStringList{"models/openai/whisper/large-v3-v20240930_626MB/m.bin"} << "";
        QTest::newRow("other model") << QStringList{repository + "large-v2/m.bin"} << "";
    }

    void presence()
    {
        QFETCH(QStringList, paths);
        QFETCH(QString, modelFile);

        const QString folder = WhisperModelManager::modelFolder();
        fabricate(folder, paths);
        // A QVERIFY inside fabricate returns only from the helper, so a failed setup is caught
        // here before the checks run against a wrong layout.
        if (QTest::currentTestFailed())
            return;

        QCOMPARE(WhisperModelManager::isDownloaded(), !modelFile.isEmpty());
        const std::optional<QString> found = WhisperModelManager::modelFile(folder, WhisperModelManager::variant);
        // The found path is the model folder, a slash, and the row's relative path.
        QCOMPARE(found.value_or(QString()), modelFile.isEmpty() ? QString() : folder + QLatin1Char('/') + modelFile);
        QCOMPARE(WhisperModelManager().state(),
                 modelFile.isEmpty() ? WhisperModelManager::State::notDownloaded() : WhisperModelManager::State::ready());
    }

    // The state is taken once, at creation.
    void stateIsFixedAtCreation()
    {
        const WhisperModelManager manager;
        QCOMPARE(manager.state(), WhisperModelManager::State::notDownloaded());
        // The model is placed after the manager is built: the static check sees it, but the
        // manager's state does not change.
        fabricate(WhisperModelManager::modelFolder(), {repository + "large-v3-v20240930_626MB/m.bin"});
        QVERIFY(WhisperModelManager::isDownloaded());
        QCOMPARE(manager.state(), WhisperModelManager::State::notDownloaded());
    }
};

QTEST_GUILESS_MAIN(WhisperModelManagerTest)
#include "WhisperModelManagerTest.moc"
