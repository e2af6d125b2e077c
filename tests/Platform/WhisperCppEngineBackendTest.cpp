/*
 * Checks that WhisperCppEngineBackend reports whether whisper.cpp was compiled in, and that a
 * failed load yields a WhisperEngineError of the expected kind with a non-empty description. The
 * MURVANE_HAVE_WHISPER build flag picks the expected results. With the engine, a missing model
 * file and an unreadable one fail with different kinds. Without it, both rows report the engine
 * missing.
 */
#include "Platform/Whisper/WhisperCppEngineBackend.h"
#include "Providers/Whisper/WhisperEngineError.h"
#include "Providers/Whisper/WhisperModelManager.h"
#include "testlib/TempHome.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace murvane;
using Kind = WhisperEngineError::Kind;

// Lets Kind be used as a QTest data column.
Q_DECLARE_METATYPE(Kind)

// The Linux engine never crashes on a missing engine or a bad model folder: it fails the load
// with a reason. Which failure depends on whether this build has whisper.cpp.
class WhisperCppEngineBackendTest : public QObject {
    Q_OBJECT

    test::TempHome m_home;

private slots:
    void reportsWhetherTheEngineIsBuiltIn()
    {
#if defined(MURVANE_HAVE_WHISPER)
        QVERIFY(WhisperCppEngineBackend().isAvailable());
#else
        QVERIFY(!WhisperCppEngineBackend().isAvailable());
#endif
    }

    void loadFailsCleanly_data()
    {
        QTest::addColumn<bool>("garbageModel");
        QTest::addColumn<Kind>("kind");
#if defined(MURVANE_HAVE_WHISPER)
        QTest::newRow("no model file") << false << Kind::modelMissing;
        QTest::newRow("not a GGML file") << true << Kind::loadFailed;
#else
        QTest::newRow("no model file") << false << Kind::engineMissing;
        QTest::newRow("model file present") << true << Kind::engineMissing;
#endif
    }

    void loadFailsCleanly()
    {
        QFETCH(bool, garbageModel);
        QFETCH(Kind, kind);

        // Each row gets its own folder, named after its data tag, so one row's broken file cannot
        // affect the other.
        const QString modelFolder = m_home.path() + QStringLiteral("/models-") + QTest::currentDataTag();
        if (garbageModel) {
            // The broken file goes under the manager's repository folder, so with the engine the
            // load finds a file and fails on its content rather than its absence.
            const QString variantFolder = WhisperModelManager::repositoryFolder(modelFolder)
                + QStringLiteral("/large-v3-v20240930_626MB");
            QVERIFY(QDir().mkpath(variantFolder));
            QFile file(variantFolder + QStringLiteral("/ggml-broken.bin"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a model");
        }

        WhisperCppEngineBackend backend;
        const auto loaded = backend.load({WhisperModelManager::variant, modelFolder});
        QVERIFY(!loaded);
        // as<> gives null when the error is of another type, which the next check rejects.
        const WhisperEngineError *error = loaded.error().as<WhisperEngineError>();
        QVERIFY(error);
        QCOMPARE(error->kind, kind);
        QVERIFY(!loaded.error().localizedDescription().isEmpty());
    }
};

QTEST_GUILESS_MAIN(WhisperCppEngineBackendTest)
#include "WhisperCppEngineBackendTest.moc"
