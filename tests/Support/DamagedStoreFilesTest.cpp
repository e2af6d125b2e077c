// A damaged store file costs the damage only: cut short (a crash, a full disk) or followed by other
// bytes, every store keeps each whole entry or member before the damage, and copies the file aside.
#include "Corrections/CorrectionsEditor.h"
#include "History/HistoryStore.h"
#include "Learning/CorrectionEventStore.h"
#include "Learning/LearnedVocabularyStore.h"
#include "Settings/SettingsStore.h"
#include "Support/AppPaths.h"
#include "Support/DataFiles.h"
#include "Support/Log.h"
#include "testlib/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <algorithm>
#include <functional>

using namespace murvane;

namespace {

// Each word is stored with its upper-case form as the paired value, so a loader can tell a whole
// entry from one whose value was cut off. The list is already in sorted order, which lets a sorted
// load be compared to it directly.
const QStringList words = {QStringLiteral("alpha"), QStringLiteral("bravo"), QStringLiteral("charlie")};

// One store: writes the words through the store, and what a fresh store loads from the file.
struct Store {
    // File the store writes to. It is resolved when the maker runs, inside the case's TempHome.
    QString path;
    // Writes all three words through the store's own API, so the file holds the store's real
    // format.
    std::function<void(const QString &)> write;
    // Builds a fresh store on the file and returns the words whose entries survived intact, in any
    // order.
    std::function<QStringList(const QString &)> load;
};
using StoreMaker = std::function<Store()>;

// Takes the list by value, so the caller's list stays in its own order. Loads are compared as
// sets, because some files keep the newest entry first.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// Settings are flat keys: "test.alpha" holds "ALPHA", and so on.
Store settings()
{
    const QString prefix = QStringLiteral("test.");
    return {AppPaths::settingsFilePath(),
            [prefix](const QString &path) {
                JsonSettingsStore store(path);
                for (const QString &word : words)
                    store.setValue(prefix + word, word.toUpper());
            },
            [prefix](const QString &path) {
                QStringList found;
                // The loader sees only the test's keys, so other members the store may add to the
                // file do not count.
                const QJsonObject root = JsonSettingsStore(path).snapshot();
                for (auto it = root.constBegin(); it != root.constEnd(); ++it) {
                    // A key counts only when its value equals its upper-cased suffix: "test.bravo"
                    // must hold "BRAVO". A member whose value was damaged is therefore not
                    // counted.
                    if (it.key().startsWith(prefix) && it.value().toString() == it.key().mid(prefix.size()).toUpper())
                        found.append(it.key().mid(prefix.size()));
                }
                return found;
            }};
}

// Each history entry has the word as its text, the upper-case word as its raw text, and a duration
// of 1.5.
Store history()
{
    return {DataFiles::in(AppPaths::supportDirectory()).history,
            [](const QString &path) {
                HistoryStore store(path);
                for (const QString &word : words)
                    store.append(word, 1.5, word.toUpper());
            },
            [](const QString &path) {
                QStringList found;
                const HistoryStore store(path);
                for (const HistoryEntry &entry : store.entries()) {
                    // Requiring the raw text and the duration to match as well means an entry that
                    // loaded with defaults in place of lost fields is not counted.
                    if (entry.rawText == entry.text.toUpper() && entry.durationSeconds == 1.5)
                        found.append(entry.text);
                }
                return found;
            }};
}

// Shared by the corrections and snippets files, which the CorrectionsEditor reads in the same way;
// the member pointer picks which file's path is used.
Store rules(QString DataFiles::*file)
{
    return {DataFiles::in(AppPaths::supportDirectory()).*file,
            [](const QString &path) {
                CorrectionsEditor editor(path);
                for (const QString &word : words)
                    editor.add(word, word.toUpper());
            },
            [](const QString &path) {
                QStringList found;
                // A row counts only if its replacement is the upper-case form of its find text.
                for (const CorrectionRow &row : CorrectionsEditor(path).entries()) {
                    if (row.replace == row.find.toUpper())
                        found.append(row.find);
                }
                return found;
            }};
}

// Shared by the learned-vocabulary and manual-hints files; merge adds all three words in one call.
Store wordList(QString DataFiles::*file)
{
    return {DataFiles::in(AppPaths::supportDirectory()).*file,
            [](const QString &path) { LearnedVocabularyStore(path).merge(words); },
            [](const QString &path) { return LearnedVocabularyStore(path).terms(); }};
}

// Each event gets a fresh UUID, the current UTC time and the pending status; only the original and
// corrected texts are checked on load.
Store correctionEvents()
{
    return {DataFiles::in(AppPaths::supportDirectory()).correctionEvents,
            [](const QString &path) {
                CorrectionEventStore store(path);
                for (const QString &word : words)
                    store.add({QUuid::createUuid(), word, word.toUpper(), std::nullopt, QDateTime::currentDateTimeUtc(),
                               CorrectionEventStatus::pending});
            },
            [](const QString &path) {
                QStringList found;
                const CorrectionEventStore store(path);
                for (const CorrectionEvent &event : store.events()) {
                    if (event.corrected == event.original.toUpper())
                        found.append(event.original);
                }
                return found;
            }};
}

// A file that cannot be opened reads as empty bytes, so a missing ".corrupt" copy fails the
// comparison against non-empty damaged bytes.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Lets a StoreMaker be a QTest data column.
Q_DECLARE_METATYPE(StoreMaker)

class DamagedStoreFilesTest : public QObject {
    Q_OBJECT

private slots:
    // Clears the system log sink before any case runs, so the logging of damaged files is not sent
    // to a system sink during the tests.
    void initTestCase() { Log::setSystemSink(nullptr); }

    // Seven stores times four kinds of damage gives 28 rows, named "file, damage".
    void keepsWhatCameBeforeTheDamage_data()
    {
        QTest::addColumn<StoreMaker>("make");
        QTest::addColumn<QString>("damage");
        // Rows hold makers, not Stores, so that each store's path is worked out inside its own
        // case, after the case's TempHome exists.
        const QList<std::pair<const char *, StoreMaker>> stores = {
            {"settings.json", settings},
            {"history.json", history},
            {"corrections.json", [] { return rules(&DataFiles::corrections); }},
            {"snippets.json", [] { return rules(&DataFiles::snippets); }},
            {"learned-vocabulary.json", [] { return wordList(&DataFiles::learnedVocabulary); }},
            {"manual-hints.json", [] { return wordList(&DataFiles::manualHints); }},
            {"correction-events.json", correctionEvents},
        };
        for (const auto &[name, make] : stores) {
            for (const char *damage : {"cut in the last entry", "cut after the last entry", "cut in the first entry",
                                       "bytes after the end"})
                QTest::addRow("%s, %s", name, damage) << make << QString::fromLatin1(damage);
        }
    }

    void keepsWhatCameBeforeTheDamage()
    {
        QFETCH(StoreMaker, make);
        QFETCH(QString, damage);
        // A new home per row, so each case starts with no store files.
        test::TempHome home;
        const Store store = make();
        store.write(store.path);
        const QByteArray whole = readBytes(store.path);
        // A baseline check that the undamaged file loads all three words.
        QCOMPARE(sorted(store.load(store.path)), words);

        // The words in file order (the newest first in some files).
        QStringList inFileOrder = words;
        // Orders the words by where each first appears in the raw bytes. If a file keeps the
        // newest first, alpha, bravo, charlie becomes charlie, bravo, alpha.
        std::sort(inFileOrder.begin(), inFileOrder.end(),
                  [&whole](const QString &a, const QString &b) { return whole.indexOf(a.toUtf8()) < whole.indexOf(b.toUtf8()); });
        // Byte offset of the last entry's word.
        const qsizetype lastAt = whole.indexOf(inFileOrder.last().toUtf8());
        QByteArray damaged;
        QStringList kept;
        if (damage == QLatin1String("cut in the last entry")) {
            // Keeps the first two bytes of the last word. If that word starts at offset 120, the
            // file keeps 122 bytes and ends in its first two letters. Only the two entries before
            // it are whole.
            damaged = whole.left(lastAt + 2);
            kept = inFileOrder.mid(0, 2);
        } else if (damage == QLatin1String("cut after the last entry")) {
            // Up to and with the last entry's own closing (its brace or quote), the list's missing.
            const char closing = whole.trimmed().endsWith(']') && whole.contains('{') ? '}' : '"';
            // Cuts just after that closing character, so the list's ']' (and any outer '}') are
            // lost while every entry is whole.
            damaged = whole.left(whole.lastIndexOf(closing) + 1);
            kept = inFileOrder;
        } else if (damage == QLatin1String("cut in the first entry")) {
            // Cuts two bytes into the first word. `kept` stays empty because no entry before the
            // damage is whole.
            damaged = whole.left(whole.indexOf(inFileOrder.first().toUtf8()) + 2);
        } else {
            // The explicit length keeps the embedded NUL bytes; a plain C-string constructor would
            // stop at the first one.
            damaged = whole.trimmed() + QByteArray("\n\0\0garbage", 11);
            kept = inFileOrder;
        }
        QFile file(store.path);
        // Truncate, so no tail of the longer original remains after the damaged bytes.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(damaged);
        file.close();

        // Loading must keep exactly the entries before the damage: no fewer, and none invented
        // from the damaged part.
        QCOMPARE(sorted(store.load(store.path)), sorted(kept));
        // Loading copied the damaged file aside, whole.
        QCOMPARE(readBytes(store.path + QStringLiteral(".corrupt")), damaged);
    }

    // A number cut short may read as another number: the member it ends goes, the one before stays.
    void aNumberCutShortIsLeftOut_data()
    {
        // Each row is settings JSON whose last member's number is cut short; the `kept` member
        // before it is whole.
        QTest::addColumn<QByteArray>("bytes");
        // The bytes "12" are a valid number on their own, although more digits may have been lost.
        QTest::newRow("cut in its digits") << QByteArray(R"({"kept": true, "last": 12)");
        QTest::newRow("cut at its decimal point") << QByteArray(R"({"kept": true, "last": 1.)");
        // The space and newline after "1." check that trailing whitespace does not make the cut
        // number look finished.
        QTest::newRow("cut at its decimal point, a space after") << QByteArray("{\"kept\": true, \"last\": 1. \n");
    }

    // Writes the raw bytes as the settings file, then loads it through JsonSettingsStore.
    void aNumberCutShortIsLeftOut()
    {
        QFETCH(QByteArray, bytes);
        test::TempHome home;
        const QString path = AppPaths::settingsFilePath();
        // No store has written anything in the new home yet, so the settings directory has to be
        // created first.
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        const JsonSettingsStore store(path);
        // `kept` comes before the damage and must survive.
        QVERIFY(store.contains(QStringLiteral("kept")));
        // `last` must be dropped, not loaded under a guessed value.
        QVERIFY(!store.contains(QStringLiteral("last")));
    }
};

// The tests need no GUI, so a core application is enough.
QTEST_GUILESS_MAIN(DamagedStoreFilesTest)
#include "DamagedStoreFilesTest.moc"
