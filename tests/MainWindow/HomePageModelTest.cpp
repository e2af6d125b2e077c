/*
 * Checks the home page's pieces. These are the hero panel text that HomePageModel::heroCopy
 * derives from one HeroInputs value, the live HomePageModel over an AppState, HeroWave's bar
 * heights and ticking, and WordsPerDayChart's scale, grid and axis labels. The static functions
 * take now and the zone as inputs, so their tests pass fixed values and need no application state.
 * The live model tests build an AppState with AppStateFixture and drive it through setState, the
 * history and the pause. Table-driven tests carry these types in data columns, which is why some
 * of them are declared as metatypes.
 */
#include "Theme/HeroWave.h"
#include "MainWindow/HomePageModel.h"
#include "MainWindow/WordsPerDayChart.h"

#include "testlib/AppStateFixture.h"
#include "testlib/HistorySamples.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

#include <cmath>
#include <numbers>

using namespace murvane;

namespace {

const QTimeZone berlin("Europe/Berlin");

QDateTime local(const QString &text)
{
    return test::wallClock(text, berlin);
}

// Builds an entry of the given number of words at a Berlin time, with a length in seconds only
// when one is passed.
HistoryEntry entry(const QString &at, int words, std::optional<double> seconds = std::nullopt)
{
    return test::entryOfWords(local(at), words, seconds);
}

using Entries = QList<HistoryEntry>;

} // namespace

// QTest data columns need these types declared as metatypes to carry them.
Q_DECLARE_METATYPE(HeroTone)
Q_DECLARE_METATYPE(LiveCaptionDot)

class HomePageModelTest : public QObject {
    Q_OBJECT

private slots:
    // Now is noon on 14 June; the week entry is on the 13th and its 1,234 words show with a
    // thousands separator. An entry from 1 May is outside the week, so the count is 0, but the
    // headline is not the first-use one. Pause outranks a take under way and an error. A
    // recording's caption loses leading blanks but keeps its trailing newline, and a blank one
    // falls back to "Listening…".
    void heroCopy_data()
    {
        QTest::addColumn<DictationStateKind>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("paused");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<Entries>("entries");
        QTest::addColumn<QString>("eyebrow");
        QTest::addColumn<QString>("headline");
        QTest::addColumn<QString>("subline");
        QTest::addColumn<LiveCaptionDot>("tone");
        QTest::addColumn<bool>("cursor");
        using K = DictationStateKind;
        const QString ready = QStringLiteral("READY WHEN YOU ARE");
        const QString dictate = QStringLiteral("Hold left Alt in any app to dictate.");
        const Entries week{entry("2025-06-13T10:00", 1234)};
        QTest::newRow("empty history") << K::idle << "" << false << "" << Entries{} << ready
                                       << "Say something and it lands where your cursor is."
                                       << "Hold left Alt in any app to try it." << LiveCaptionDot::ready << false;
        QTest::newRow("words grouped") << K::idle << "" << false << "" << week << ready
                                       << "You spoke 1,234 words this week." << dictate << LiveCaptionDot::ready << false;
        QTest::newRow("all older than a week") << K::idle << "" << false << "" << Entries{entry("2025-05-01T10:00", 9)}
                                               << ready << "You spoke 0 words this week." << dictate << LiveCaptionDot::ready << false;
        // 400 words spoken in 120 seconds puts the minutes saved in front of the usual prompt.
        QTest::newRow("time saved") << K::idle << "" << false << "" << Entries{entry("2025-06-13T10:00", 400, 120)} << ready
                                    << "You spoke 400 words this week."
                                    << "That's 8 min you didn't spend typing. Hold left Alt in any app to dictate."
                                    << LiveCaptionDot::ready << false;
        QTest::newRow("paused wins over recording") << K::recording << "" << true << "hello" << week << "PAUSED" << "Paused."
                                                    << "Resume from the chip on the right or the tray menu."
                                                    << LiveCaptionDot::paused << false;
        QTest::newRow("paused wins over an error") << K::error << "Broken" << true << "" << week << "PAUSED" << "Paused."
                                                   << "Resume from the chip on the right or the tray menu."
                                                   << LiveCaptionDot::paused << false;
        QTest::newRow("recording, blank caption") << K::recording << "" << false << " \t " << week << "LISTENING…"
                                                  << "Listening…" << "" << LiveCaptionDot::listening << true;
        QTest::newRow("recording, leading blanks") << K::recording << "" << false << "  so then\n" << week << "LISTENING…"
                                                   << "so then\n" << "" << LiveCaptionDot::listening << true;
        QTest::newRow("processing") << K::processing << "" << false << "" << week << "TURNING SPEECH INTO TEXT…"
                                    << "Turning speech into text…" << "" << LiveCaptionDot::transcribing << false;
        QTest::newRow("success") << K::success << "" << false << "" << week << "PASTED" << "Pasted." << dictate
                                 << LiveCaptionDot::ready << false;
        QTest::newRow("no speech") << K::noSpeech << "" << false << "" << week << ready << "Didn't catch anything."
                                   << dictate << LiveCaptionDot::ready << false;
        // An error's message becomes the headline, and its dot reuses the paused tone.
        QTest::newRow("error") << K::error << "The microphone is busy." << false << "" << week << "SOMETHING WENT WRONG"
                               << "The microphone is busy." << dictate << LiveCaptionDot::paused << false;
    }
    void heroCopy()
    {
        QFETCH(DictationStateKind, kind);
        QFETCH(QString, message);
        QFETCH(bool, paused);
        QFETCH(QString, caption);
        QFETCH(Entries, entries);
        QFETCH(QString, eyebrow);
        QFETCH(QString, headline);
        QFETCH(QString, subline);
        QFETCH(LiveCaptionDot, tone);
        QFETCH(bool, cursor);
        // HeroInputs is filled in order: the state as kind and message, paused, the live caption,
        // the phrase naming the key, the history, now and the zone.
        HeroInputs in{{kind, message}, paused, caption, QStringLiteral("hold left Alt"), entries, local("2025-06-14T12:00"), berlin};
        // HeroCopy is compared as a whole, so any one field off fails the row.
        QCOMPARE(HomePageModel::heroCopy(in), (HeroCopy{eyebrow, headline, subline, tone, cursor}));
    }

    // Where the key works only in X11 windows the panel says so, and while it is not watched at all
    // it says what is missing instead of "ready".
    void heroCopyOfAKeyNotWatchedEverywhere_data()
    {
        QTest::addColumn<KeyWatch>("watch");
        QTest::addColumn<DictationStateKind>("kind");
        QTest::addColumn<bool>("paused");
        QTest::addColumn<QString>("eyebrow");
        QTest::addColumn<QString>("headline");
        QTest::addColumn<QString>("subline");
        QTest::addColumn<LiveCaptionDot>("tone");
        // Starts with a space because it is joined straight onto the sentence before it.
        const QString everywhere = QStringLiteral(" Settings › Permissions shows how to use it in every app.");
        QTest::newRow("X11 windows only") << KeyWatch::x11WindowsOnly << DictationStateKind::idle << false
                                          << "READY WHEN YOU ARE" << "Say something and it lands where your cursor is."
                                          << "Hold left Alt in an X11 window to try it." + everywhere
                                          << LiveCaptionDot::ready;
        // A finished paste keeps its PASTED eyebrow and headline, but the subline still names X11
        // windows.
        QTest::newRow("X11 windows only, after a paste")
            << KeyWatch::x11WindowsOnly << DictationStateKind::success << false << "PASTED" << "Pasted."
            << "Hold left Alt in an X11 window to try it." + everywhere << LiveCaptionDot::ready;
        // While the key is not watched, the panel names what is missing and uses the paused dot
        // instead of ready.
        QTest::newRow("input monitoring missing")
            << KeyWatch::needsInputMonitoring << DictationStateKind::idle << false << "NOT WATCHING THE KEY"
            << "Murvane can't see the dictation key yet." << "Allow Input Monitoring in Settings › Permissions."
            << LiveCaptionDot::paused;
        QTest::newRow("the key source failed")
            << KeyWatch::failed << DictationStateKind::idle << false << "NOT WATCHING THE KEY"
            << "Murvane couldn't watch the dictation key." << "The log file says why (Settings › Show log file)."
            << LiveCaptionDot::paused;
        // Pause outranks a missing permission.
        QTest::newRow("paused wins") << KeyWatch::needsInputMonitoring << DictationStateKind::idle << true << "PAUSED"
                                     << "Paused." << "Resume from the chip on the right or the tray menu."
                                     << LiveCaptionDot::paused;
    }

    void heroCopyOfAKeyNotWatchedEverywhere()
    {
        QFETCH(KeyWatch, watch);
        QFETCH(DictationStateKind, kind);
        QFETCH(bool, paused);
        QFETCH(QString, eyebrow);
        QFETCH(QString, headline);
        QFETCH(QString, subline);
        QFETCH(LiveCaptionDot, tone);
        // watch goes in the field after the zone; the message, caption and history are left empty.
        HeroInputs in{{kind, {}}, paused, {}, QStringLiteral("hold left Alt"), {}, local("2025-06-14T12:00"), berlin, watch};
        QCOMPARE(HomePageModel::heroCopy(in), (HeroCopy{eyebrow, headline, subline, tone, false}));
    }

    // A provider that cannot work says what it lacks in place of "ready"; a take under way, an
    // outcome and the pause still win.
    void heroCopyOfAProviderThatCannotWork()
    {
        // A Deepgram provider with no key: the idle panel names the provider, the keyring account
        // and service to put it in, and the settings label in curly quotes.
        ProviderReadiness readiness;
        readiness.need = ProviderReadiness::Need::key;
        readiness.provider = STTProvider::deepgram;
        HeroInputs in{{DictationStateKind::idle, {}}, false, {}, QStringLiteral("hold left Alt"), {},
                      local("2025-06-14T12:00"), berlin, KeyWatch::everywhere, readiness};
        const HeroCopy idle = HomePageModel::heroCopy(in);
        QCOMPARE(idle.eyebrow, QStringLiteral("CAN'T TRANSCRIBE YET"));
        QCOMPARE(idle.headline, QStringLiteral("Deepgram has no key in the keyring."));
        QVERIFY(idle.subline.contains(QLatin1String("account deepgram-api-key of service com.orlwen.Murvane")));
        QVERIFY(idle.subline.contains(QStringLiteral("\u201CProvider API keys\u201D")));
        QCOMPARE(idle.tone, LiveCaptionDot::paused);
        // A recording still shows LISTENING… over the missing key, and once the take is over,
        // pause still wins.
        in.state = DictationState::recording();
        QCOMPARE(HomePageModel::heroCopy(in).eyebrow, QStringLiteral("LISTENING…"));
        in.state = DictationState::idle();
        in.paused = true;
        QCOMPARE(HomePageModel::heroCopy(in).eyebrow, QStringLiteral("PAUSED"));
    }

    // A take's error stays on the panel after the take is over, as long as the overlay keeps it
    // (whole, however long); the next take replaces it at once.
    void aTakesErrorStaysToBeRead()
    {
        test::AppStateFixture fixture;
        AppState &state = fixture.make();
        HomePageModel model;
        model.setAppState(&state);
        const QString message = QStringLiteral("No internet connection.");
        // An error followed by idle stands for a take that failed and ended.
        state.setState(DictationState::error(message));
        state.setState(DictationState::idle());
        QCOMPARE(model.headline(), message);
        QCOMPARE(model.eyebrow(), QStringLiteral("SOMETHING WENT WRONG"));
        // 2.5 seconds on, the message still heads the panel, and within two more seconds the
        // eyebrow must return to ready, so this test takes real time.
        QTest::qWait(2500);
        QCOMPARE(model.headline(), message);
        QTRY_COMPARE_WITH_TIMEOUT(model.eyebrow(), QStringLiteral("READY WHEN YOU ARE"), 2000);

        state.setState(DictationState::error(message));
        state.setState(DictationState::idle());
        // A new take drops the kept error at once, and when that take ends, idle reads ready with
        // no trace of the old error.
        state.setState(DictationState::recording());
        QCOMPARE(model.eyebrow(), QStringLiteral("LISTENING…"));
        state.setState(DictationState::idle());
        QCOMPARE(model.eyebrow(), QStringLiteral("READY WHEN YOU ARE"));
    }

    void wpmDetail_data()
    {
        QTest::addColumn<std::optional<qint64>>("delta");
        QTest::addColumn<QString>("detail");
        // With no delta the detail reads "all time"; otherwise the change is signed, even at zero
        // ("+0"), and negatives keep their minus.
        QTest::newRow("none") << std::optional<qint64>() << "all time";
        QTest::newRow("zero") << std::optional<qint64>(0) << "+0 vs last week";
        QTest::newRow("up") << std::optional<qint64>(4) << "+4 vs last week";
        QTest::newRow("down") << std::optional<qint64>(-3) << "-3 vs last week";
    }
    void wpmDetail()
    {
        QFETCH(std::optional<qint64>, delta);
        QFETCH(QString, detail);
        QCOMPARE(HomePageModel::wpmDetailFor(delta), detail);
    }

    void pageOverAnEmptyHistory()
    {
        test::AppStateFixture fixture;
        AppState &state = fixture.make();
        HomePageModel model;
        model.setAppState(&state);
        // With no history the words-per-minute value is a dash with an "all time" detail not
        // marked good, and counts, streak and today's summary are zero.
        QVERIFY(model.historyEmpty());
        QCOMPARE(model.wpmValue(), QStringLiteral("—"));
        QCOMPARE(model.wpmDetail(), QStringLiteral("all time"));
        QVERIFY(!model.wpmDetailIsGood());
        QCOMPARE(model.dictationsValue(), QStringLiteral("0"));
        QCOMPARE(model.learnedValue(), QStringLiteral("0"));
        QCOMPARE(model.streakText(), QStringLiteral("0-day streak"));
        QCOMPARE(model.todaySummary(), QStringLiteral("Today · 0 dictations · 0 words"));

        // togglePause acts on the AppState itself, and the hero shows PAUSED while it is on.
        model.togglePause();
        QVERIFY(state.isPaused());
        QCOMPARE(model.eyebrow(), QStringLiteral("PAUSED"));
        model.togglePause();
        QVERIFY(!state.isPaused());

        // The model's clock is not pinned here, so fixture.now takes the real current time and the
        // entry lands on the model's today: one dictation, two words, a one-day streak.
        fixture.now = QDateTime::currentDateTime();
        state.history().appendHistory(QStringLiteral("one two"), 2.0, std::nullopt);
        QVERIFY(!model.historyEmpty());
        QCOMPARE(model.dictationsValue(), QStringLiteral("1"));
        QCOMPARE(model.todaySummary(), QStringLiteral("Today · 1 dictation · 2 words"));
        QCOMPARE(model.streakText(), QStringLiteral("1-day streak"));
    }

    void waveStillPictures_data()
    {
        QTest::addColumn<HeroTone>("tone");
        QTest::addColumn<QList<qreal>>("heights");
        // Still pictures with no time passed. Ready and transcribing share one shape, and
        // listening is taller, its middle bar 24.5 against 17. Paused is nine flat bars of 6.
        QTest::newRow("ready") << HeroTone::ready << QList<qreal>{8.9, 11.6, 14.75, 10.7, 17, 12.5, 9.8, 13.85, 10.25};
        QTest::newRow("transcribing") << HeroTone::transcribing << QList<qreal>{8.9, 11.6, 14.75, 10.7, 17, 12.5, 9.8, 13.85, 10.25};
        QTest::newRow("listening") << HeroTone::listening
                                   << QList<qreal>{9.65, 14.6, 20.375, 12.95, 24.5, 16.25, 11.3, 18.725, 12.125};
        QTest::newRow("paused") << HeroTone::paused << QList<qreal>(9, 6.0);
    }
    void waveStillPictures()
    {
        QFETCH(HeroTone, tone);
        QFETCH(QList<qreal>, heights);
        for (int i = 0; i < HeroWave::barCount; ++i)
            QVERIFY2(std::abs(HeroWave::barHeight(i, std::nullopt, tone) - heights[i]) < 1e-9, qPrintable(QString::number(i)));
        // A HeroWave given only a tone and never run shows the same still picture: nine bars, the
        // middle one matching.
        HeroWave wave;
        wave.setTone(tone);
        QCOMPARE(wave.heights().size(), 9);
        QVERIFY(std::abs(wave.heights().at(4) - heights[4]) < 1e-9);
    }

    void waveMovesOnlyWhileRunning()
    {
        // sin(0.9 × 4 + 2π × 2.2 × t) = 1: bar 4 of the listening wave reaches 30.
        const double peak = (std::numbers::pi / 2 - 3.6 + 4 * std::numbers::pi) / (2 * std::numbers::pi * 2.2);
        QVERIFY(std::abs(HeroWave::barHeight(4, peak, HeroTone::listening) - 30) < 1e-9);
        QVERIFY(std::abs(HeroWave::barHeight(13, peak, HeroTone::listening) - 30) < 1e-9); // index modulo 9
        // A paused wave ignores time: its bars stay at 6.
        QCOMPARE(HeroWave::barHeight(0, peak, HeroTone::paused), 6.0);

        HeroWave wave;
        // The injected clock pins time at peak, so once running, the listening wave shows bar 4 at
        // exactly 30.
        wave.setClock([peak] { return peak; });
        wave.setTone(HeroTone::listening);
        // ticking needs both running and a tone other than paused. It starts with
        // setRunning(true), stops for paused, resumes for ready and stops when running ends.
        QVERIFY(!wave.ticking());
        wave.setRunning(true);
        QVERIFY(wave.ticking());
        QVERIFY(std::abs(wave.heights().at(4) - 30) < 1e-9);
        wave.setTone(HeroTone::paused);
        QVERIFY(!wave.ticking());
        wave.setTone(HeroTone::ready);
        QVERIFY(wave.ticking());
        wave.setRunning(false);
        QVERIFY(!wave.ticking());
    }

    void chartOfZerosAndOfNothing()
    {
        const QDateTime now = local("2025-04-30T12:00");
        // Now is noon on 30 April, so the last 30 days run from 1 to 30 April, all zero with no
        // history.
        const QList<DayWords> zeros = DailyWordCounts::last30({}, now, berlin);
        // All-zero days, a single one-word day or no days at all give a top of 1.1, so an empty
        // chart still has a scale; 1,000 words gives 1,100 below.
        QCOMPARE(WordsPerDayChart::top(zeros), 1.1);
        QCOMPARE(WordsPerDayChart::top({{local("2025-04-30T00:00"), 1}}), 1.1);
        QCOMPARE(WordsPerDayChart::top({}), 1.1);

        WordsPerDayChart chart;
        chart.setPoints(zeros, berlin);
        QCOMPARE(chart.accessibleSummary(), QStringLiteral("Words per day, last 30 days, today 0"));
        const QList<WordsPerDayChart::Label> labels = WordsPerDayChart::axisLabels(zeros, berlin);
        // Three labels: the first day at position 0 hanging right, the middle day (16 April)
        // centred, and today at position 1 hanging left with its count.
        QCOMPARE(labels.size(), 3);
        QCOMPARE(labels[0], (WordsPerDayChart::Label{QStringLiteral("1 Apr"), 0.0, WordsPerDayChart::Anchor::leading}));
        QCOMPARE(labels[1].text, QStringLiteral("16 Apr"));
        QCOMPARE(labels[1].anchor, WordsPerDayChart::Anchor::center);
        QCOMPARE(labels[2], (WordsPerDayChart::Label{QStringLiteral("Today · 0"), 1.0, WordsPerDayChart::Anchor::trailing}));
        for (const QVariant &point : chart.points())
            QCOMPARE(point.toMap().value("y").toDouble(), 0.0);

        // With no points at all there are no points or labels, and the summary drops its today
        // part.
        chart.setPoints({}, berlin);
        QVERIFY(chart.points().isEmpty());
        QVERIFY(chart.labels().isEmpty());
        QCOMPARE(chart.accessibleSummary(), QStringLiteral("Words per day, last 30 days"));
    }

    void chartLabels()
    {
        // A single point: three labels at that day, all today's, all hanging right.
        const QList<DayWords> one{{local("2025-04-30T00:00"), 12345}};
        for (const WordsPerDayChart::Label &label : WordsPerDayChart::axisLabels(one, berlin))
            QCOMPARE(label, (WordsPerDayChart::Label{QStringLiteral("Today · 12,345"), 0.0, WordsPerDayChart::Anchor::leading}));
        // The spoken summary gives the count without a thousands separator, unlike the label's
        // 12,345.
        QCOMPARE(WordsPerDayChart::accessibilitySummary(one.first()), QStringLiteral("Words per day, last 30 days, today 12345"));

        // The busiest day sets the scale: 1,000 words gives 0 to 1,100, grid lines at round values.
        QList<DayWords> days = DailyWordCounts::last30({}, local("2025-04-30T12:00"), berlin);
        // days[3] is 4 April, and the busiest day alone sets the top.
        days[3].words = 1000;
        QCOMPARE(WordsPerDayChart::top(days), 1100.0);
        // Grid lines at 0, 500 and 1,000 under a top of 1,100; under an empty chart's 1.1 they
        // scale down to 0, 0.5 and 1.
        QCOMPARE(WordsPerDayChart::gridValues(1100), (QList<double>{0, 500, 1000}));
        QCOMPARE(WordsPerDayChart::gridValues(1.1), (QList<double>{0, 0.5, 1}));
    }
};

// QTEST_MAIN provides main(), and the .moc include is needed for the Q_OBJECT class declared in
// this .cpp.
QTEST_MAIN(HomePageModelTest)
#include "HomePageModelTest.moc"
