/*
 * Checks that IncrementalCleaner holds every submitted piece and only calls the cleaner at
 * finish(), once, with the pieces trimmed, blank ones dropped and the rest joined by spaces. A
 * RecordingCleaner logs each call's text, language mode and style. The expected results show it
 * answering with the text in brackets unless a fixed answer is set.
 */
#include "Instant/IncrementalCleaner.h"
#include "testlib/RecordingCleaner.h"
#include "testlib/TempHome.h"

#include <QTest>

using namespace murvane;

using test::RecordingCleaner;

class IncrementalCleanerTest : public QObject {
    Q_OBJECT

    test::TempHome m_home;

private slots:
    // Pieces are trimmed and joined; blank ones vanish; the whole goes out in one call at finish.
    void cleansEverythingOnceAtFinish()
    {
        auto recorder = std::make_shared<RecordingCleaner>();
        IncrementalCleaner cleaner(recorder, LanguageMode::hiEn, CleanerStyle::technical, false);
        cleaner.submit(QStringLiteral("  one \n"));
        cleaner.submit(QStringLiteral(" \t "));
        cleaner.submit(QStringLiteral("two"));
        // Submitting alone must not reach the cleaner; nothing is cleaned before finish().
        QVERIFY(recorder->calls().isEmpty());

        // "  one \n" trims to "one", " \t " is blank and vanishes, "two" stays, so the cleaner
        // gets "one two" and its bracketed answer comes back.
        QCOMPARE(cleaner.finish(), QStringLiteral("[one two]"));
        QCOMPARE(recorder->calls(), QStringList{QStringLiteral("one two")});
        QCOMPARE(recorder->modes(), QList<LanguageMode>{LanguageMode::hiEn});
        QCOMPARE(recorder->styles(), QList<CleanerStyle>{CleanerStyle::technical});

        // Finished for good: later text is neither cleaned nor returned.
        cleaner.submit(QStringLiteral("three"));
        // The second finish() returns the stored result of the first and makes no second call;
        // "three" is lost.
        QCOMPARE(cleaner.finish(), QStringLiteral("[one two]"));
        QCOMPARE(recorder->calls().size(), 1);
    }

    void nothingSubmittedCleansNothing()
    {
        auto recorder = std::make_shared<RecordingCleaner>();
        IncrementalCleaner cleaner(recorder, LanguageMode::en, CleanerStyle::simple, false);
        // With no pieces, finish() gives an empty string both times and never calls the cleaner.
        QCOMPARE(cleaner.finish(), QString());
        QCOMPARE(cleaner.finish(), QString());
        QVERIFY(recorder->calls().isEmpty());
    }

    void blankCleanedTextGivesEmptyResult()
    {
        auto recorder = std::make_shared<RecordingCleaner>();
        recorder->setAnswer(QStringLiteral(" \n "));
        IncrementalCleaner cleaner(recorder, LanguageMode::en, CleanerStyle::simple, false);
        cleaner.submit(QStringLiteral("um"));
        // The set answer is blank once trimmed, so the result is empty rather than whitespace.
        QCOMPARE(cleaner.finish(), QString());
    }
};

QTEST_GUILESS_MAIN(IncrementalCleanerTest)
#include "IncrementalCleanerTest.moc"
