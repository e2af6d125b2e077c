// The home and history pages at the history's cap (500) and at ten times it: building the pages'
// models, one search keystroke, the home figures, and the main-thread time of one new dictation
// arriving while the models follow the list; then the real window at the cap on each page: the
// time of a new dictation to the next frame, and the RSS of the open window. CPU time per step
// (thread CPU clock), the median of several runs. A plain executable: the figures are of one run.
// Needs an X display with OpenGL (run under scripts/desktop-session with QT_QPA_PLATFORM=xcb).

#include "App/Lists/HistoryModel.h"
#include "App/Lists/LearnedWordsModel.h"
#include "App/Lists/ManualWordsModel.h"
#include "App/Lists/ReplacementsModel.h"
#include "Corrections/CorrectionsEditor.h"
#include "EventLoopWait.h"
#include "History/HistoryRules.h"
#include "History/HistoryStore.h"
#include "History/HomeStats.h"
#include "History/StatsCalculator.h"
#include "Learning/LearnedVocabularyStore.h"
#include "MainWindow/HistoryRowsModel.h"
#include "MainWindow/HomePageModel.h"
#include "MainWindow/MainWindowController.h"
#include "MainWindow/MainWindowRouter.h"
#include "MainWindow/MainWindowFixture.h"
#include "MainWindow/MainWindowShell.h"
#include "MainWindow/WordsPerDayChart.h"

#include "ProcessMemory.h"
#include "Views/LinkedModules.h"
#include "XcbOnly.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

using namespace murvane;

namespace {

double cpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The median CPU time of `runs` calls, in milliseconds.
double median(int runs, const std::function<void()> &work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const double start = cpuMs();
        work();
        times.push_back(cpuMs() - start);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

using bench::spin;

const char *const samples[] = {
    "Let's move the design review to Thursday afternoon so the whole team can join.",
    "Remind me to send the invoice to the café on Rue Cler before Friday.",
    "The quarterly numbers look strong, especially in the northern region, and Priya wants the deck.",
    "Pick up oat milk, coffee beans and a birthday card for Sam on the way home.",
    "Thanks for the quick turnaround, the new build fixes the crash on launch for everyone.",
    "Draft a reply saying we can ship the beta next week if QA signs off on the release notes.",
};

// `count` dictations, a dozen a day going back from now, newest first, as the store writes them.
QByteArray historyFile(int count)
{
    QJsonArray array;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < count; ++i) {
        HistoryEntry entry{QUuid::createUuid(), QString::fromUtf8(samples[i % 6]) + QStringLiteral(" #%1").arg(i),
                           now.addSecs(-qint64(i) * 7200), 6.0 + (i % 7), std::nullopt};
        if (i % 3 == 0)
            entry.rawText = QStringLiteral("um ") + entry.text.toLower();
        array.append(entry.toJson());
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// The history list over a store of the given cap, as the app builds it.
struct Lists {
    explicit Lists(int cap)
    {
        QFile file(folder.filePath(QStringLiteral("history.json")));
        if (file.open(QIODevice::WriteOnly))
            file.write(historyFile(cap));
        file.close();
        history = std::make_unique<HistoryStore>(file.fileName(), cap);
        rules = std::make_unique<CorrectionsEditor>(folder.filePath(QStringLiteral("corrections.json")));
        learnedStore = std::make_unique<LearnedVocabularyStore>(folder.filePath(QStringLiteral("learned.json")));
        hintsStore = std::make_unique<LearnedVocabularyStore>(folder.filePath(QStringLiteral("hints.json")));
        replacements = std::make_unique<ReplacementsModel>(*rules);
        manual = std::make_unique<ManualWordsModel>(*hintsStore);
        learned = std::make_unique<LearnedWordsModel>(*learnedStore, *manual, *replacements);
        model = std::make_unique<HistoryModel>(*history, *learned);
    }

    QTemporaryDir folder;
    std::unique_ptr<HistoryStore> history;
    std::unique_ptr<CorrectionsEditor> rules;
    std::unique_ptr<LearnedVocabularyStore> learnedStore;
    std::unique_ptr<LearnedVocabularyStore> hintsStore;
    std::unique_ptr<ReplacementsModel> replacements;
    std::unique_ptr<ManualWordsModel> manual;
    std::unique_ptr<LearnedWordsModel> learned;
    std::unique_ptr<HistoryModel> model;
};

// What the home page derives on each change, over the list.
void homeFigures(const QList<HistoryEntry> &entries, WordsPerDayChart &chart)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const HomeStats stats{entries, now, zone};
    HeroInputs in{DictationState::idle(), false, {}, QStringLiteral("hold left Alt"), entries, now, zone};
    volatile qsizetype sink = HomePageModel::heroCopy(in).headline.size() + stats.wpm().value_or(0)
        + stats.wpmDelta().value_or(0) + stats.dictationsThisWeek()
        + StatsCalculator{entries, now, zone}.dayStreak() + HomePageModel::todaySummaryFor(entries, now, zone).size();
    (void)sink;
    chart.setPoints(DailyWordCounts::last30(entries, now, zone), zone);
}

void modelFigures(int cap)
{
    Lists lists(cap);
    const int runs = 15;
    std::printf("\n-- %d entries --\n", int(lists.model->entries().size()));

    // The rows models share what they make of each entry: the first build makes it all.
    const double firstStart = cpuMs();
    {
        HistoryRowsModel rows;
        rows.setHistory(lists.model.get());
    }
    const double firstBuild = cpuMs() - firstStart;
    const double rowsBuild = median(runs, [&] {
        HistoryRowsModel rows;
        rows.setHistory(lists.model.get());
    });
    const double recentBuild = median(runs, [&] {
        HistoryRowsModel rows;
        rows.setGrouped(false);
        rows.setLimit(20);
        rows.setHistory(lists.model.get());
    });
    std::printf("history page rows built: first %.2f ms, then %.2f ms; home's recent rows built: %.2f ms\n", firstBuild,
                rowsBuild, recentBuild);

    HistoryRowsModel rows;
    rows.setHistory(lists.model.get());
    // The first keystroke folds every text once; later ones reuse the folded texts.
    const double start = cpuMs();
    rows.setQuery(QStringLiteral("c"));
    const double firstKey = cpuMs() - start;
    const QStringList typed{QStringLiteral("co"), QStringLiteral("cof"), QStringLiteral("coff"), QStringLiteral("coffe"),
                            QStringLiteral("coffee"), QStringLiteral("coffee "), QStringLiteral("coffee b")};
    int next = 0;
    const double keystroke = median(int(typed.size()), [&] { rows.setQuery(typed.at(next++)); });
    const double clearing = median(1, [&] { rows.setQuery(QString()); });
    std::printf("search keystroke: first %.2f ms, then median %.2f ms; clearing the search %.2f ms\n", firstKey,
                keystroke, clearing);

    WordsPerDayChart chart;
    const double figures = median(runs, [&] { homeFigures(lists.model->entries(), chart); });
    std::printf("home figures (panel copy, tiles, streak, today, 30-day chart): %.2f ms\n", figures);

    // A new dictation while both pages' rows and the home figures follow the list.
    HistoryRowsModel recent;
    recent.setGrouped(false);
    recent.setLimit(20);
    recent.setHistory(lists.model.get());
    QObject::connect(lists.model.get(), &QAbstractItemModel::rowsInserted, &chart,
                     [&] { homeFigures(lists.model->entries(), chart); });
    int n = 0;
    double rebuild = 0;
    const double arrival = median(7, [&] {
        lists.model->appendHistory(QStringLiteral("A new dictation arrives %1").arg(n++), 3.0, std::nullopt);
    });
    rebuild = median(7, [&] { rows.refresh(); });
    std::printf("one new dictation (store write, relearning, both pages' rows, home figures): %.2f ms; "
                "of which the history rows' rebuild: %.2f ms\n",
                arrival, rebuild);
}

// The real window at the cap: a dictation arriving to the next frame on each page, and the RSS
// of the open window.
int windowFigures()
{
    test::MainWindowFixture fixture;
    fixture.app.writeFile(QStringLiteral("history.json"), historyFile(500));
    fixture.state = &fixture.app.remake();
    fixture.router.setSelection(SidebarSection::history);
    MainWindowController controller(fixture.engineSource, *fixture.state, *fixture.permissions, fixture.router,
                                    &fixture.desktop);
    std::printf("\n-- the window, %d entries --\n", int(fixture.state->history().entries().size()));
    const long rssBefore = bench::rssKiB();
    controller.openMainWindow();
    QQuickWindow *window = controller.window();
    if (!window) {
        std::fprintf(stderr, "main window not loaded: %s\n", qPrintable(controller.loadError()));
        return 1;
    }
    bool framed = false;
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] { framed = true; }, Qt::DirectConnection);
    for (int i = 0; i < 500 && controller.shell()->screen() != MainWindowShell::Screen::sidebar; ++i)
        spin(10);
    spin(500);

    int n = 0;
    const auto arrival = [&] {
        std::vector<double> times;
        for (int i = 0; i < 7; ++i) {
            framed = false;
            const double start = cpuMs();
            fixture.state->history().appendHistory(QStringLiteral("A dictation while the page is shown %1").arg(n++), 3.0,
                                                   std::nullopt);
            for (int k = 0; k < 500 && !framed; ++k)
                spin(1);
            times.push_back(cpuMs() - start);
            spin(50);
        }
        std::sort(times.begin(), times.end());
        return times[times.size() / 2];
    };
    const double onHistory = arrival();
    const long rssHistory = bench::rssKiB();
    fixture.router.setSelection(SidebarSection::home);
    spin(500);
    const double onHome = arrival();
    const long rssHome = bench::rssKiB();
    std::printf("one new dictation to the next frame, main-thread CPU: History page %.2f ms, Home page %.2f ms\n",
                onHistory, onHome);
    std::printf("RSS before opening: %ld KiB; window open on History: %ld KiB (+%ld); on Home: %ld KiB (+%ld)\n",
                rssBefore, rssHistory, rssHistory - rssBefore, rssHome, rssHome - rssBefore);
    controller.closeMainWindow();
    spin(100);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (!bench::runsOnXcb())
        return 2;
    // "rows": only the page's rows at ten times the cap, many times over (for a profiler).
    if (argc > 1 && qstrcmp(argv[1], "rows") == 0) {
        Lists lists(5000);
        std::printf("rows built: %.2f ms\n", median(40, [&] {
                        HistoryRowsModel rows;
                        rows.setHistory(lists.model.get());
                    }));
        return 0;
    }
    std::printf("CPU time of the main thread, median of repeated runs\n");
    modelFigures(500);
    modelFigures(5000);
    return windowFigures();
}
