#include "Injection/TextPaster.h"
#include "Support/QuitGate.h"
#include "Support/Log.h"
#include "testlib/FakeKeyPoster.h"
#include "testlib/FakePasteboard.h"
#include "testlib/RecordingLogSink.h"
#include "testlib/TempHome.h"

#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>

using namespace murvane;
using namespace std::chrono_literals;

namespace {

const PasteboardItem textAndImage{
    {QStringLiteral("text/plain"), QByteArrayLiteral("what I copied")},
    {QStringLiteral("text/html"), QByteArray()}, // empty: not worth keeping
    {QStringLiteral("image/png"), QByteArray("\x89PNG\r\n\x1a\n....", 12)},
};
const PasteboardItem fileList{{QStringLiteral("text/uri-list"), QByteArrayLiteral("file:///tmp/a.txt\r\n")}};
const PasteboardItem onlyEmptyTypes{{QStringLiteral("text/plain"), QByteArray()}};

} // namespace

using Items = QList<PasteboardItem>;
Q_DECLARE_METATYPE(Items)
Q_DECLARE_METATYPE(murvane::PasteOutcome)
Q_DECLARE_METATYPE(QList<murvane::PasteVerdict>)

class TextPasterTest : public QObject {
    Q_OBJECT

    test::TempHome m_home;
    std::shared_ptr<test::RecordingLogSink> m_log = std::make_shared<test::RecordingLogSink>();
    std::shared_ptr<test::FakePasteboard> m_board;
    std::shared_ptr<test::FakeKeyPoster> m_poster;
    std::unique_ptr<TextPaster> m_paster;
    QStringList m_boardAtChord; // the clipboard's text at each chord

    bool logged(const QString &message) const
    {
        for (const auto &entry : m_log->entriesIn(QStringLiteral("paste")))
            if (entry.message == message)
                return true;
        return false;
    }

private slots:
    void initTestCase() { Log::setSystemSink(m_log); }
    void cleanupTestCase() { Log::setSystemSink(nullptr); }

    void init()
    {
        m_log->clear();
        m_board = std::make_shared<test::FakePasteboard>();
        m_poster = std::make_shared<test::FakeKeyPoster>();
        m_boardAtChord.clear();
        // The target reads the text as it takes the chord.
        m_poster->onChord = [this] { m_boardAtChord.append(m_board->readByTarget()); };
        m_paster = std::make_unique<TextPaster>(m_board, m_poster, TextPaster::Timings{1ms, 20ms});
    }

    void restoresWhatTheClipboardHeld_data()
    {
        QTest::addColumn<Items>("before");
        QTest::addColumn<Items>("after");

        const PasteboardItem textAndImageKept{textAndImage[0], textAndImage[2]};
        QTest::newRow("empty") << Items{} << Items{};
        QTest::newRow("text and image, empty type dropped") << Items{textAndImage} << Items{textAndImageKept};
        QTest::newRow("two items") << Items{fileList, textAndImage} << Items{fileList, textAndImageKept};
        QTest::newRow("item with only empty types") << Items{onlyEmptyTypes, fileList} << Items{fileList};
    }
    void restoresWhatTheClipboardHeld()
    {
        QFETCH(Items, before);
        QFETCH(Items, after);
        m_board->copyFromElsewhere(before);

        QCOMPARE(m_paster->paste(QStringLiteral("dictated text")), PasteOutcome::pasting);
        QTRY_VERIFY(!m_paster->isPasting());

        QCOMPARE(m_boardAtChord, QStringList{QStringLiteral("dictated text")});
        QCOMPARE(m_board->items(), after);
        QVERIFY(logged(QStringLiteral("restore decision: restored original clipboard")));
    }

    // Decided by what the clipboard holds: a manager re-serving our text is no change.
    void restoresUnlessTheContentsChanged_data()
    {
        QTest::addColumn<Items>("atChord");
        QTest::addColumn<Items>("after");
        const PasteboardItem ourText{{test::FakePasteboard::textType, QByteArrayLiteral("dictated text")}};
        QTest::newRow("user copied") << Items{fileList} << Items{fileList};
        QTest::newRow("manager took our text over")
            << Items{ourText} << Items{PasteboardItem{textAndImage[0], textAndImage[2]}};
    }
    void restoresUnlessTheContentsChanged()
    {
        QFETCH(Items, atChord);
        QFETCH(Items, after);
        m_board->copyFromElsewhere({textAndImage});
        m_poster->onChord = [&] {
            m_board->readByTarget();
            m_board->copyFromElsewhere(atChord);
        };

        m_paster->paste(QStringLiteral("dictated text"));
        QTRY_VERIFY(!m_paster->isPasting());

        QCOMPARE(m_board->items(), after);
    }

    // An owner that never answers: the paste goes ahead, and its clipboard is not replaced by nothing.
    void leavesTheTextWhenTheOwnerDidNotAnswer()
    {
        m_board->takenBySilentOwner();
        m_paster->paste(QStringLiteral("dictated text"));
        QTRY_VERIFY(!m_paster->isPasting());

        QCOMPARE(m_boardAtChord, QStringList{QStringLiteral("dictated text")});
        QCOMPARE(m_board->text(), QStringLiteral("dictated text"));
        QVERIFY(logged(QStringLiteral("restore decision: skipped (the previous contents could not be read in time)")));
    }

    // xterm and its kin paste PRIMARY: the text goes there too, and both are put back.
    void usesAndRestoresPrimaryWhereTheTargetPastesFromIt()
    {
        const Items selected{PasteboardItem{{test::FakePasteboard::textType, QByteArrayLiteral("selected")}}};
        m_board->copyFromElsewhere({fileList});
        m_board->copyFromElsewhere(selected, PasteboardSelection::primary);
        m_poster->selection = PasteboardSelection::primary;
        QString primaryAtChord;
        m_poster->onChord = [&] { primaryAtChord = m_board->readByTarget(PasteboardSelection::primary); };

        m_paster->paste(QStringLiteral("dictated text"));
        QTRY_VERIFY(!m_paster->isPasting());

        QCOMPARE(primaryAtChord, QStringLiteral("dictated text"));
        QCOMPARE(m_board->items(), Items{fileList});
        QCOMPARE(m_board->items(PasteboardSelection::primary), selected);
    }

    // Each queued text gets its own snapshot, write, chord and restore, in the order accepted.
    void pastesQueuedTextsOneAfterAnother()
    {
        m_board->copyFromElsewhere({fileList});
        for (const char *text : {"one", "two", "three"})
            QCOMPARE(m_paster->paste(QString::fromLatin1(text)), PasteOutcome::pasting);
        QVERIFY(m_paster->isPasting());
        QCOMPARE(m_paster->queuedCount(), 2);

        QTRY_VERIFY(!m_paster->isPasting());
        QCOMPARE(m_boardAtChord, (QStringList{"one", "two", "three"}));
        QCOMPARE(m_board->items(), Items{fileList});
    }

    // The user's clipboard comes back once the program whose window got the chord has read the
    // text, however late (within the bound). Reads by others (a clipboard manager, a compositor's
    // bridge) do not count, whenever they come: a target that has not read it by the bound pasted
    // nothing, and the text stays on the clipboard with the owner told.
    void restoresOnlyAfterTheTargetsRead_data()
    {
        QTest::addColumn<int>("targetReadsAfterMs"); // after the chord; -1: never
        QTest::addColumn<quint64>("targetReadsThrough"); // the window the target asks with
        QTest::addColumn<int>("othersReadAfterMs"); // -2: at the write, before the chord; -1: never
        const quint64 chordWindow = 0x2a00007;
        const quint64 anotherOfItsWindows = 0x2a00019;
        const quint64 aWindowOfItsSecondConnection = 0x2c00003;
        QTest::newRow("target reads at once") << 0 << chordWindow << -1;
        QTest::newRow("target reads late") << 700 << chordWindow << -1;
        QTest::newRow("target reads through another window of its own") << 100 << anotherOfItsWindows << -1;
        QTest::newRow("target reads through a second connection of its own")
            << 100 << aWindowOfItsSecondConnection << -1;
        QTest::newRow("a manager reads at the write, the target late") << 700 << chordWindow << -2;
        QTest::newRow("another program reads first, the target later") << 700 << chordWindow << 100;
        QTest::newRow("another program reads, the target never") << -1 << chordWindow << 100;
        QTest::newRow("target never reads") << -1 << chordWindow << -1;
    }
    void restoresOnlyAfterTheTargetsRead()
    {
        QFETCH(int, targetReadsAfterMs);
        QFETCH(quint64, targetReadsThrough);
        QFETCH(int, othersReadAfterMs);
        const quint64 otherProgram = 0x1600003;
        // The target's two connections (0x2a…, 0x2c…) are one process; the other program's another.
        m_board->processes = {{0x2a0, 4242}, {0x2c0, 4242}, {0x160, 917}};
        const bool reads = targetReadsAfterMs >= 0;
        // A bound far off where the target reads: a restore before it comes from that read.
        const auto bound = reads ? 60s : 1500ms;
        m_paster = std::make_unique<TextPaster>(m_board, m_poster, TextPaster::Timings{200ms, bound, 20ms});
        QStringList told;
        m_paster->setVerdictHandler([&told](const QString &text, PasteVerdict verdict) {
            if (verdict == PasteVerdict::notPasted)
                told.append(text);
        });
        m_poster->target = 0x2a00007;
        m_board->copyFromElsewhere({fileList});
        QString targetRead;
        m_poster->onChord = [&] {
            if (reads)
                QTimer::singleShot(targetReadsAfterMs, [&] {
                    targetRead = m_board->readByTarget(PasteboardSelection::clipboard, targetReadsThrough);
                });
            if (othersReadAfterMs >= 0)
                QTimer::singleShot(othersReadAfterMs, [&] {
                    m_board->readByTarget(PasteboardSelection::clipboard, otherProgram);
                });
        };

        m_paster->paste(QStringLiteral("dictated text"));
        if (othersReadAfterMs == -2) {
            QTRY_COMPARE(m_board->text(), QStringLiteral("dictated text"));
            m_board->readByTarget(PasteboardSelection::clipboard, otherProgram);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!m_paster->isPasting(), 5000);

        QCOMPARE(m_poster->chords, 1);
        QCOMPARE(targetRead, reads ? QStringLiteral("dictated text") : QString());
        const Items ourText{PasteboardItem{{test::FakePasteboard::textType, QByteArrayLiteral("dictated text")}}};
        QCOMPARE(m_board->items(), reads ? Items{fileList} : ourText);
        QCOMPARE(told, reads ? QStringList() : QStringList{QStringLiteral("dictated text")});
        QVERIFY(!m_board->lentFrom);
        // Still our write: put back without reading our own clipboard through the desktop.
        QCOMPARE(m_board->readsOfOwnWrite, 0);
    }

    // The main thread held past the bound after the chord (a starved app): a read counts by when it
    // reached the process, not by which of the read and the bound this thread gets to first. One
    // after the text was said to be left on the clipboard makes it pasted after all, the user's
    // clipboard back; one whose asker was gone before the answer, or a clipboard manager's, is no
    // paste.
    void judgesReadsByWhenTheyCame_data()
    {
        QTest::addColumn<int>("readAfterMs"); // from the chord; the thread is held for the first 600
        QTest::addColumn<quint64>("reader");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<QStringList>("said");
        const quint64 target = 0x2a00019, manager = 0x1600003;
        const QStringList left{QStringLiteral("left")};
        QTest::newRow("read before the bound") << 100 << target << true << QStringList();
        QTest::newRow("read after the bound, the thread still held") << 450 << target << true << QStringList();
        QTest::newRow("read after the text was said to be left") << 900 << target << true
                                                                 << QStringList{"left", "pasted after all"};
        QTest::newRow("the asker gone before the answer") << 100 << target << false << left;
        QTest::newRow("a clipboard manager reads what was left") << 900 << manager << true << left;
    }
    void judgesReadsByWhenTheyCame()
    {
        QFETCH(int, readAfterMs);
        QFETCH(quint64, reader);
        QFETCH(bool, answered);
        QFETCH(QStringList, said);
        static constexpr int heldMs = 600;
        m_paster = std::make_unique<TextPaster>(m_board, m_poster, TextPaster::Timings{1ms, 300ms, 20ms});
        QStringList told;
        m_paster->setVerdictHandler([&told](const QString &, PasteVerdict verdict) {
            if (verdict == PasteVerdict::notPasted)
                told.append(QStringLiteral("left"));
            else if (verdict == PasteVerdict::pastedAfterAll)
                told.append(QStringLiteral("pasted after all"));
        });
        m_poster->target = 0x2a00007;
        m_board->copyFromElsewhere({fileList});
        std::unique_ptr<QThread> reading;
        m_poster->onChord = [&] {
            const auto read = [&] { m_board->readByTarget(PasteboardSelection::clipboard, reader, answered); };
            if (readAfterMs < heldMs) {
                // Seen by the board's own thread while this one is held.
                reading.reset(QThread::create([&, read] {
                    QThread::msleep(readAfterMs);
                    read();
                }));
                reading->start();
            } else {
                QTimer::singleShot(readAfterMs, read);
            }
            // Held once the chord is out and the bound runs.
            QTimer::singleShot(0, [] { QThread::msleep(heldMs); });
        };

        m_paster->paste(QStringLiteral("dictated text"));
        QTRY_COMPARE_WITH_TIMEOUT(told.size(), said.size(), 3000);
        QTRY_VERIFY_WITH_TIMEOUT(!m_paster->isPasting(), 3000);
        QTest::qWait(100);
        if (reading)
            QVERIFY(reading->wait(1000));

        QCOMPARE(told, said);
        const bool pasted = said.isEmpty() || said.last() == QLatin1String("pasted after all");
        const Items ourText{PasteboardItem{{test::FakePasteboard::textType, QByteArrayLiteral("dictated text")}}};
        QCOMPARE(m_board->items(), pasted ? Items{fileList} : ourText);
        QVERIFY(!m_board->lentFrom);
    }

    // A board that cannot say who read (no X11), or a chord whose window is not known: any read is
    // the target's. One that does not see reads at all is put back after the bound.
    void countsAnyReadWhereTheReaderIsUnknown_data()
    {
        QTest::addColumn<bool>("chordWindowKnown");
        QTest::addColumn<bool>("readerKnown");
        QTest::newRow("reader not named") << true << false;
        QTest::newRow("chord window not known") << false << true;
    }
    void countsAnyReadWhereTheReaderIsUnknown()
    {
        QFETCH(bool, chordWindowKnown);
        QFETCH(bool, readerKnown);
        m_paster = std::make_unique<TextPaster>(m_board, m_poster, TextPaster::Timings{1ms, 60s, 20ms});
        if (chordWindowKnown)
            m_poster->target = 0x2a00007;
        m_board->copyFromElsewhere({fileList});
        m_poster->onChord = [&] {
            m_board->readByTarget(PasteboardSelection::clipboard,
                                  readerKnown ? std::optional<quint64>(0x1600003) : std::nullopt);
        };
        m_paster->paste(QStringLiteral("dictated text"));
        QTRY_VERIFY_WITH_TIMEOUT(!m_paster->isPasting(), 5000);
        QCOMPARE(m_board->items(), Items{fileList});
    }

    // However the quit begins, on whichever thread, at whatever moment between the clipboard write
    // and the chord: a chord either went out before it began, or none does; with none, the user's
    // clipboard is back.
    void noChordAfterTheQuitBegan()
    {
        using Clock = std::chrono::steady_clock;
        constexpr auto chordDelay = 30ms;
        for (int offsetMs = 0; offsetMs <= 40; offsetMs += 2) {
            QuitGate gate;
            m_board = std::make_shared<test::FakePasteboard>();
            m_board->copyFromElsewhere({fileList});
            m_poster = std::make_shared<test::FakeKeyPoster>();
            m_paster = std::make_unique<TextPaster>(m_board, m_poster, TextPaster::Timings{chordDelay, 60s, 1ms});
            m_paster->setQuitGate(&gate);
            std::atomic<Clock::time_point> chordEnded{}, quitReturned{};
            m_poster->onChord = [&] {
                QThread::msleep(3); // posting takes a moment, in which the quit may begin
                m_board->readByTarget();
                chordEnded = Clock::now();
            };
            std::unique_ptr<QThread> quitter;
            std::atomic<bool> waited{false};
            m_board->onWriteString = [&] {
                quitter.reset(QThread::create([&, offsetMs] {
                    QThread::msleep(offsetMs);
                    waited = gate.begin();
                    quitReturned = Clock::now();
                }));
                quitter->start();
            };

            m_paster->paste(QStringLiteral("dictated text"));
            QTRY_VERIFY(!m_paster->isPasting());
            QVERIFY(quitter && quitter->wait(5000));

            const QByteArray at = "quit " + QByteArray::number(offsetMs) + " ms after the write";
            QVERIFY2(waited, at.constData());
            QVERIFY2(m_poster->chords <= 1, at.constData());
            // The quit waited for a chord under way; none started once it was marked.
            if (m_poster->chords == 1)
                QVERIFY2(chordEnded.load() <= quitReturned.load(), at.constData());
            QVERIFY2(m_board->items() == Items{fileList}, at.constData());
            QVERIFY2(!m_board->lentFrom, at.constData());
        }
    }

    // Quitting at any point of a paste: the user's clipboard is back before the app hands it on,
    // at once, no chord goes out any more, and texts still waiting are not pasted.
    void finishingAtQuitPutsTheClipboardBackAtOnce_data()
    {
        QTest::addColumn<QString>("stage");
        QTest::addColumn<int>("chords");
        QTest::newRow("saving the clipboard") << "saving" << 0;
        QTest::newRow("at the clipboard write") << "written" << 0;
        QTest::newRow("waiting for the target's read") << "chord" << 1;
        QTest::newRow("nothing in flight") << "idle" << 0;
    }
    void finishingAtQuitPutsTheClipboardBackAtOnce()
    {
        QFETCH(QString, stage);
        QFETCH(int, chords);
        m_paster = std::make_unique<TextPaster>(m_board, m_poster, TextPaster::Timings{1s, 60s});
        m_board->copyFromElsewhere({fileList});
        if (stage != QLatin1String("idle")) {
            QVERIFY(m_paster->paste(QStringLiteral("one")));
            QVERIFY(m_paster->paste(QStringLiteral("two")));
        }
        if (stage == QLatin1String("written"))
            QTRY_COMPARE(m_board->text(), QStringLiteral("one"));
        if (stage == QLatin1String("chord"))
            QTRY_COMPARE(m_poster->chords, 1);

        Items atDone;
        bool done = false;
        m_paster->finishPending([&] {
            done = true;
            atDone = m_board->items();
        });
        // Within a turn or two of the event loop: no wait for the chord, the read or the bound.
        QTRY_VERIFY_WITH_TIMEOUT(done, 500);
        QCOMPARE(atDone, Items{fileList});
        QVERIFY(!m_paster->isPasting());
        QVERIFY(!m_board->lentFrom);
        QTest::qWait(1100);
        QCOMPARE(m_poster->chords, chords);
        QCOMPARE(m_board->items(), Items{fileList});
    }

    void refusesAnEmptyText()
    {
        QCOMPARE(m_paster->paste(QString()), PasteOutcome::refused);
        QVERIFY(!m_paster->isPasting());
        QTest::qWait(30);
        QCOMPARE(m_poster->chords, 0);
        QCOMPARE(m_board->changes(), 0);
        QVERIFY(logged(QStringLiteral("paste() skipped: empty text")));
    }

    // Where no keys reach the focused window the caller is told at once and no chord goes out
    // later; a chord that fails to go out, or finds no route once the focus moved, is no better and
    // is told afterwards. Either way the text must not be taken away again: it stays for a manual
    // paste.
    void leavesTheTextWhenNoKeyIsPosted_data()
    {
        QTest::addColumn<bool>("reachesTheWindow");
        QTest::addColumn<bool>("chordRoutes");
        QTest::addColumn<PasteOutcome>("outcome");
        QTest::addColumn<QStringList>("chords");
        QTest::addColumn<QStringList>("toldNotPasted");
        QTest::newRow("no path to the focused window")
            << false << false << PasteOutcome::leftOnClipboard << QStringList() << QStringList();
        QTest::newRow("the chord fails")
            << true << true << PasteOutcome::pasting << QStringList{"first", "second"} << QStringList{"first", "second"};
        QTest::newRow("no path once the chord is due")
            << true << false << PasteOutcome::pasting << QStringList{"first", "second"} << QStringList{"first", "second"};
    }

    void leavesTheTextWhenNoKeyIsPosted()
    {
        QFETCH(bool, reachesTheWindow);
        QFETCH(bool, chordRoutes);
        QFETCH(PasteOutcome, outcome);
        QFETCH(QStringList, chords);
        QFETCH(QStringList, toldNotPasted);
        m_poster->canPost = reachesTheWindow;
        m_poster->postSucceeds = !chordRoutes;
        m_poster->onChord = [this, chordRoutes] {
            m_boardAtChord.append(m_board->text());
            m_poster->canPost = chordRoutes;
        };
        QStringList told;
        m_paster->setVerdictHandler([&told](const QString &text, PasteVerdict verdict) {
            if (verdict == PasteVerdict::notPasted)
                told.append(text);
        });
        m_board->copyFromElsewhere({textAndImage});

        QCOMPARE(m_paster->paste(QStringLiteral("first")), outcome);
        // The focus is back where keys reach when the next text arrives.
        m_poster->canPost = reachesTheWindow;
        QCOMPARE(m_paster->paste(QStringLiteral("second")), outcome);
        QTRY_VERIFY(!m_paster->isPasting());

        QCOMPARE(m_boardAtChord, chords);
        QCOMPARE(told, toldNotPasted);
        QCOMPARE(m_board->text(), QStringLiteral("second"));
        QVERIFY(!logged(QStringLiteral("restore decision: restored original clipboard")));
    }

    // What the paster tells of each text, in order: "pasted" only once the chord's window took it;
    // "still waiting" while it has not; a manager that took the text over before the target read
    // it makes the paste unconfirmed, never "not pasted", and the user's clipboard comes back at
    // the bound. A take-over after the target's read changes nothing.
    void tellsWhatBecameOfTheText_data()
    {
        QTest::addColumn<int>("targetReadsAfterMs"); // from the chord; -1: never
        QTest::addColumn<int>("takenOverAfterMs");   // from the write; -1: never
        QTest::addColumn<QList<PasteVerdict>>("told");
        QTest::addColumn<bool>("usersClipboardBack");
        using V = PasteVerdict;
        QTest::newRow("target reads at once") << 0 << -1 << QList<V>{V::pasted} << true;
        QTest::newRow("target reads late") << 400 << -1 << QList<V>{V::stillWaiting, V::pasted} << true;
        QTest::newRow("target never reads") << -1 << -1 << QList<V>{V::stillWaiting, V::notPasted} << false;
        QTest::newRow("manager takes it over at once") << -1 << 0 << QList<V>{V::unconfirmed} << true;
        QTest::newRow("manager takes it over after the chord") << -1 << 100 << QList<V>{V::unconfirmed} << true;
        QTest::newRow("manager takes it over after the read") << 0 << 300 << QList<V>{V::pasted} << true;
    }
    void tellsWhatBecameOfTheText()
    {
        QFETCH(int, targetReadsAfterMs);
        QFETCH(int, takenOverAfterMs);
        QFETCH(QList<PasteVerdict>, told);
        QFETCH(bool, usersClipboardBack);
        m_paster = std::make_unique<TextPaster>(m_board, m_poster, TextPaster::Timings{20ms, 1500ms, 20ms, 60s, 200ms});
        QList<PasteVerdict> verdicts;
        QList<bool> chordOutAtVerdict;
        m_paster->setVerdictHandler([&](const QString &text, PasteVerdict verdict) {
            QCOMPARE(text, QStringLiteral("dictated text"));
            verdicts.append(verdict);
            chordOutAtVerdict.append(m_poster->chords == 1);
        });
        m_board->copyFromElsewhere({fileList});
        QObject timers; // a take-over still due when the row ends goes with it, not to the next row's board
        m_board->onWriteString = [&] {
            if (takenOverAfterMs >= 0 && m_board->text() == QStringLiteral("dictated text"))
                QTimer::singleShot(takenOverAfterMs, &timers, [&] { m_board->takenOverAsIs(); });
        };
        m_poster->onChord = [&] {
            if (targetReadsAfterMs >= 0)
                QTimer::singleShot(targetReadsAfterMs, &timers, [&] { m_board->readByTarget(); });
        };

        QCOMPARE(m_paster->paste(QStringLiteral("dictated text")), PasteOutcome::pasting);
        QTRY_VERIFY_WITH_TIMEOUT(!m_paster->isPasting(), 5000);
        m_board->onWriteString = nullptr;

        QCOMPARE(verdicts, told);
        QVERIFY(!chordOutAtVerdict.contains(false));
        const Items ourText{PasteboardItem{{test::FakePasteboard::textType, QByteArrayLiteral("dictated text")}}};
        QCOMPARE(m_board->items(), usersClipboardBack ? Items{fileList} : ourText);
    }

    // A text that comes while the last one waits for a target slow to read: once the last one's
    // owner has stopped waiting for its verdict, the wait ends there, not at the bound; the last
    // text is said not pasted and left on the clipboard, where the next paste puts it back. Before
    // that, the target keeps its time to read.
    void aNextTextEndsTheWaitForASlowTarget_data()
    {
        QTest::addColumn<int>("nextAfterMs");      // from the first chord
        QTest::addColumn<int>("firstReadAfterMs"); // -1: never
        QTest::newRow("the next text after the still-waiting time") << 400 << -1;
        QTest::newRow("the next text at once") << 0 << -1;
        QTest::newRow("the target reads before the still-waiting time") << 0 << 100;
    }
    void aNextTextEndsTheWaitForASlowTarget()
    {
        QFETCH(int, nextAfterMs);
        QFETCH(int, firstReadAfterMs);
        constexpr auto stillWaiting = 200ms;
        m_paster = std::make_unique<TextPaster>(m_board, m_poster, TextPaster::Timings{1ms, 60s, 20ms, 60s, stillWaiting});
        QStringList told;
        m_paster->setVerdictHandler([&](const QString &text, PasteVerdict verdict) {
            told.append(text + QLatin1Char(' ') + QString::number(int(verdict)));
        });
        m_board->copyFromElsewhere({fileList});
        QElapsedTimer sinceFirstChord;
        QList<qint64> chordsAt;
        m_poster->onChord = [&] {
            if (chordsAt.isEmpty())
                sinceFirstChord.start();
            chordsAt.append(sinceFirstChord.elapsed());
            if (chordsAt.size() == 1 && firstReadAfterMs >= 0)
                QTimer::singleShot(firstReadAfterMs, [&] { m_board->readByTarget(); });
            if (chordsAt.size() == 2)
                m_board->readByTarget();
        };

        m_paster->paste(QStringLiteral("first"));
        QTRY_COMPARE(m_poster->chords, 1);
        QTimer::singleShot(nextAfterMs, [&] { m_paster->paste(QStringLiteral("second")); });
        // Far inside the bound.
        QTRY_VERIFY_WITH_TIMEOUT(m_poster->chords == 2 && !m_paster->isPasting(), 10000);

        const auto word = [](const char *text, PasteVerdict verdict) {
            return QString::fromLatin1(text) + QLatin1Char(' ') + QString::number(int(verdict));
        };
        if (firstReadAfterMs >= 0) {
            QCOMPARE(told, (QStringList{word("first", PasteVerdict::pasted), word("second", PasteVerdict::pasted)}));
            QCOMPARE(m_board->items(), Items{fileList});
            return;
        }
        // Not before the still-waiting time (a coarse timer may fire a little early).
        QVERIFY2(chordsAt.at(1) >= stillWaiting.count() * 9 / 10, qPrintable(QString::number(chordsAt.at(1))));
        QCOMPARE(told, (QStringList{word("first", PasteVerdict::stillWaiting), word("first", PasteVerdict::notPasted),
                                    word("second", PasteVerdict::pasted)}));
        QCOMPARE(m_board->text(), QStringLiteral("first"));
    }

    void acceptsTextsFromOtherThreads()
    {
        QThread *chordThread = nullptr;
        m_poster->onChord = [&] { chordThread = QThread::currentThread(); };
        PasteOutcome outcome = PasteOutcome::refused;
        std::unique_ptr<QThread> worker(QThread::create([&] { outcome = m_paster->paste(QStringLiteral("from a worker")); }));
        worker->start();
        QVERIFY(worker->wait(5000));

        QCOMPARE(outcome, PasteOutcome::pasting);
        QTRY_COMPARE(m_poster->chords, 1);
        QCOMPARE(chordThread, QThread::currentThread());
        QTRY_VERIFY(!m_paster->isPasting());
    }
};

QTEST_GUILESS_MAIN(TextPasterTest)
#include "TextPasterTest.moc"
