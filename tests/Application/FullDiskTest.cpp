// Every store on a full disk: a write that fails leaves the file exactly as it was, is logged with
// the file's name and reaches what the user's page shows; the change waits in memory and goes out
// with the next write that succeeds. The disk is a small tmpfs in a mount namespace of this
// process's own (testlib/SmallDisk.h).
#include "App/AppState.h"
#include "Application/AppRoot.h"
#include "Corrections/CorrectionsEditor.h"
#include "History/HistoryStore.h"
#include "Learning/CorrectionEventStore.h"
#include "Learning/LearnedVocabularyStore.h"
#include "MainWindow/SettingsPageModel.h"
#include "Platform/Linux/XdgAutostartLoginItem.h"
#include "Settings/LaunchAtLoginToggle.h"
#include "Settings/Preferences.h"
#include "Settings/SettingsStore.h"
#include "Support/AppPaths.h"
#include "Support/DataFiles.h"
#include "Support/Log.h"
#include "Support/StoreFile.h"
#include "testlib/FakePlatform.h"
#include "testlib/RecordingLogSink.h"
#include "testlib/SmallDisk.h"
#include "testlib/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTest>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <functional>
#include <memory>

using namespace murvane;
using namespace murvane::test;

namespace {

QString namespaceProblem; // why no private mount namespace could be had; empty when it could

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

bool loggedError(const RecordingLogSink &sink, const QString &text)
{
    for (const auto &entry : sink.entries()) {
        if (entry.level == SystemLogLevel::error && entry.message.contains(text))
            return true;
    }
    return false;
}

// One store behind what the test needs of it.
struct Store {
    QString path;
    std::function<void(const QString &)> change; // one change that writes, waited for
    std::function<QString()> shown;              // what reaches the store's page
    std::function<bool(const QString &)> holds;  // a fresh load of the file has the change
};

using StoreMaker = std::function<Store()>;

Store settingsStore(const QString &path)
{
    auto store = std::make_shared<JsonSettingsStore>(path);
    auto failure = std::make_shared<QString>(); // what the Settings page hears
    QObject::connect(store.get(), &SettingsStore::writeFailed, store.get(),
                     [failure](const QString &message) { *failure = message; });
    return {path,
            [store, failure](const QString &word) {
                failure->clear();
                store->setValue(QStringLiteral("test.") + word, true);
                store->flush();
                QCoreApplication::processEvents();
            },
            [failure] { return *failure; },
            [path](const QString &word) { return JsonSettingsStore(path).contains(QStringLiteral("test.") + word); }};
}

Store historyStore(const QString &path)
{
    auto store = std::make_shared<HistoryStore>(path);
    return {path,
            [store](const QString &word) {
                store->append(word, std::nullopt, std::nullopt);
                store->flush();
            },
            [store] { return store->fileError(); },
            [path](const QString &word) {
                const HistoryStore fresh(path);
                return std::any_of(fresh.entries().cbegin(), fresh.entries().cend(),
                                   [&word](const HistoryEntry &entry) { return entry.text == word; });
            }};
}

Store ruleFile(const QString &path)
{
    auto editor = std::make_shared<CorrectionsEditor>(path);
    return {path, [editor](const QString &word) { editor->add(word, word.toUpper()); },
            [editor] { return editor->fileError(); },
            [path](const QString &word) {
                const QList<CorrectionRow> rows = CorrectionsEditor(path).entries();
                return std::any_of(rows.cbegin(), rows.cend(), [&word](const CorrectionRow &row) { return row.find == word; });
            }};
}

Store wordList(const QString &path)
{
    auto store = std::make_shared<LearnedVocabularyStore>(path);
    return {path, [store](const QString &word) { store->merge({word}); }, [store] { return store->fileError(); },
            [path](const QString &word) { return LearnedVocabularyStore(path).terms().contains(word); }};
}

Store correctionEvents(const QString &path)
{
    auto store = std::make_shared<CorrectionEventStore>(path);
    return {path,
            [store](const QString &word) {
                store->add({QUuid::createUuid(), word, word.toUpper(), std::nullopt, QDateTime::currentDateTimeUtc(),
                            CorrectionEventStatus::pending});
            },
            [store] { return store->fileError(); },
            [path](const QString &word) {
                const QList<CorrectionEvent> events = CorrectionEventStore(path).events();
                return std::any_of(events.cbegin(), events.cend(),
                                   [&word](const CorrectionEvent &event) { return event.original == word; });
            }};
}

void quit()
{
    QMetaObject::invokeMethod(qApp, "aboutToQuit", Qt::DirectConnection);
    QCoreApplication::processEvents(); // what the writers said reaches the pages
}

AppRoot::Options headless()
{
    AppRoot::Options options;
    options.withShell = false;
    return options;
}

} // namespace

Q_DECLARE_METATYPE(StoreMaker)

class FullDiskTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<SmallDisk> m_disk;
    std::shared_ptr<RecordingLogSink> m_log = std::make_shared<RecordingLogSink>();

private slots:
    void initTestCase() { Log::setSystemSink(m_log); }
    void cleanupTestCase() { Log::setSystemSink(nullptr); }
    void init()
    {
        if (!namespaceProblem.isEmpty())
            QSKIP(qPrintable(namespaceProblem));
        m_home = std::make_unique<TempHome>();
        m_disk = std::make_unique<SmallDisk>(m_home->path());
        QVERIFY(m_disk->isMounted());
        m_log->clear();
    }
    void cleanup()
    {
        m_disk.reset();
        m_home.reset();
    }

    void aFailedWriteLeavesTheFileAndIsWrittenLater_data()
    {
        QTest::addColumn<StoreMaker>("make");
        // Paths formed when the row runs, inside its temporary home.
        const auto files = [] { return DataFiles::in(AppPaths::supportDirectory()); };
        QTest::newRow("settings.json") << StoreMaker([] { return settingsStore(AppPaths::settingsFilePath()); });
        QTest::newRow("history.json") << StoreMaker([=] { return historyStore(files().history); });
        QTest::newRow("corrections.json") << StoreMaker([=] { return ruleFile(files().corrections); });
        QTest::newRow("snippets.json") << StoreMaker([=] { return ruleFile(files().snippets); });
        QTest::newRow("learned-vocabulary.json") << StoreMaker([=] { return wordList(files().learnedVocabulary); });
        QTest::newRow("manual-hints.json") << StoreMaker([=] { return wordList(files().manualHints); });
        QTest::newRow("correction-events.json") << StoreMaker([=] { return correctionEvents(files().correctionEvents); });
    }

    // A change made while the disk is full: the file stays as it was; a quit while it is still full
    // says in the log which file lost its change; once space is back, a quit with no further
    // change writes it.
    void aFailedWriteLeavesTheFileAndIsWrittenLater()
    {
        QFETCH(StoreMaker, make);
        const Store store = make();
        const QString name = QFileInfo(store.path).fileName();
        store.change(QStringLiteral("alpha"));
        QVERIFY2(store.shown().isEmpty(), qPrintable(store.shown()));
        const QByteArray before = readBytes(store.path);
        QVERIFY(store.holds(QStringLiteral("alpha")));
        const QStringList filesBefore = QDir(QFileInfo(store.path).absolutePath()).entryList(QDir::Files);

        QVERIFY(m_disk->fill());
        store.change(QStringLiteral("bravo"));
        QCOMPARE(readBytes(store.path), before);
        QVERIFY2(store.shown().contains(name), qPrintable(store.shown()));
        QVERIFY(store.shown().contains(QString::fromLocal8Bit(std::strerror(ENOSPC))));
        QVERIFY(loggedError(*m_log, name));
        // No half-written temporary file is left beside it.
        QCOMPARE(QDir(QFileInfo(store.path).absolutePath()).entryList(QDir::Files), filesBefore);

        m_log->clear();
        quit();
        QCOMPARE(readBytes(store.path), before);
        QVERIFY(loggedError(*m_log, name));

        m_disk->free();
        quit();
        QVERIFY(store.holds(QStringLiteral("bravo")));
        store.change(QStringLiteral("charlie"));
        QVERIFY2(store.shown().isEmpty(), qPrintable(store.shown()));
        for (const QString &word : {QStringLiteral("alpha"), QStringLiteral("bravo"), QStringLiteral("charlie")})
            QVERIFY2(store.holds(word), qPrintable(word));
    }

    // A write that fills the disk part-way (a short count, which sets no error in Qt) says the disk
    // is full, as one refused outright does; the old file stays.
    void aWriteThatFillsTheDiskPartWaySaysItIsFull_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("free");
        QTest::newRow("written straight through") << qint64(570 * 1024) << qint64(330 * 1024);
        QTest::newRow("buffered, short at the flush") << qint64(12 * 1024) << qint64(4 * 1024);
    }

    void aWriteThatFillsTheDiskPartWaySaysItIsFull()
    {
        QFETCH(qint64, size);
        QFETCH(qint64, free);
        const QString path = m_home->path() + QStringLiteral("/history.json");
        writeBytes(path, "[]");
        QVERIFY(m_disk->fill());
        QVERIFY(m_disk->release(free));
        const Status<QString> saved = StoreFile::saveAtomically(path, QByteArray(size, 'h'));
        QVERIFY(!saved);
        QCOMPARE(saved.error(), QString::fromLocal8Bit(std::strerror(ENOSPC)));
        QCOMPARE(readBytes(path), QByteArray("[]"));
    }

    // The whole app on a full config disk, with a hand-written settings.json and the autostart
    // entry switched off: the start and the quit leave both files as they were, the Settings page
    // says why, and turning "Open at login" on fails there in words, not with an empty entry.
    void theAppOnAFullConfigDisk()
    {
        const QByteArray settings = R"({"sttProvider": "deepgram", "transcriptionEngine": "batch"})";
        writeBytes(AppPaths::settingsFilePath(), settings);
        const QByteArray entry = "[Desktop Entry]\nType=Application\nName=Murvane\nExec=murvane --autostart\nHidden=true\n";
        writeBytes(AppPaths::autostartFilePath(), entry);
        QVERIFY(m_disk->fill());

        FakePlatform platform;
        PlatformBackends backends = platform.backends();
        backends.loginItem = [] {
            return std::make_shared<XdgAutostartLoginItem>(AppPaths::autostartFilePath(),
                                                           QCoreApplication::applicationFilePath());
        };
        {
            AppRoot root(backends, headless());
            root.start();
            QVERIFY(!root.preferences().launchAtLogin()); // follows the entry, switched off
            QTRY_VERIFY(!root.preferences().defaults().writeError().isEmpty());
            SettingsPageModel page;
            page.setAppState(&root.appState());
            QVERIFY2(page.settingsError().contains(QStringLiteral("settings.json")), qPrintable(page.settingsError()));

            page.setOpenAtLogin(true);
            QVERIFY(!page.openAtLogin());
            QVERIFY(!page.loginError().isEmpty());
            QCOMPARE(readBytes(AppPaths::autostartFilePath()), entry);
            QVERIFY(loggedError(*platform.logSink, QStringLiteral("murvane.desktop")));
        } // the quit: the stores write what is pending

        QCOMPARE(readBytes(AppPaths::settingsFilePath()), settings);
        QCOMPARE(readBytes(AppPaths::autostartFilePath()), entry);
        QVERIFY(loggedError(*platform.logSink, QStringLiteral("settings.json could not be saved")));

        // Space back: the next start writes what it holds, the file's own values kept.
        m_disk->free();
        {
            AppRoot root(backends, headless());
            root.start();
            QVERIFY(root.appState().preferences().defaults().contains(QStringLiteral("sttProvider")));
            root.appState().setLaunchAtLogin(true);
            QVERIFY(root.appState().launchToggle().control()->status() == LoginItemStatus::enabled);
        }
        // Switched on with the user's lines kept; its program, not found, is this one now.
        QCOMPARE(readBytes(AppPaths::autostartFilePath()),
                 "[Desktop Entry]\nType=Application\nName=Murvane\nExec=\""
                     + QFile::encodeName(QCoreApplication::applicationFilePath()) + "\" --autostart\n");
        const QByteArray written = readBytes(AppPaths::settingsFilePath());
        QVERIFY2(written.contains("\"sttProvider\": \"deepgram\"") && written.contains("\"launchAtLogin\": true"),
                 written.constData());
    }
};

int main(int argc, char **argv)
{
    namespaceProblem = enterPrivateMountNamespace();
    QGuiApplication app(argc, argv);
    FullDiskTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "FullDiskTest.moc"
