/*
 * Derives every home page text from the central state in one pass: refresh() gathers a HeroInputs
 * snapshot, heroCopy() picks the status panel's copy, and the statistics, today's summary and the
 * chart are computed from the same entries, moment and zone before a single changed() signal goes
 * out. setAppState() wires the state, history and learned-words signals to refresh(). holdError()
 * keeps a take's error past its return to idle with a single-shot timer. Under QML nothing is
 * derived until componentComplete(), as classBegin() clears the completion flag.
 */
#include "MainWindow/HomePageModel.h"

#include "App/AppState.h"
#include "App/ErrorReading.h"
#include "App/Lists/HistoryModel.h"
#include "App/Lists/LearnedWordsModel.h"
#include "History/HistoryRules.h"
#include "History/HomeStats.h"
#include "History/LocalTimeZone.h"
#include "History/StatsCalculator.h"
#include "History/ZoneClock.h"
#include "MainWindow/WordsPerDayChart.h"
#include "Support/TextWords.h"

namespace murvane {

namespace {

QString capitalizedFirst(const QString &text)
{
    // Only the first character is uppercased, so "hold left Alt" becomes "Hold left Alt" to open
    // the subline's sentence; empty text comes back as it is.
    return text.isEmpty() ? text : text.left(1).toUpper() + text.mid(1);
}

// Spaces and tabs at both ends go; line breaks stay.
QString trimmedBlanks(const QString &text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    // Line feeds are not in the space-separator category, so " \tHi\n " becomes "Hi\n": the
    // trailing space goes, and the scan stops at the line break.
    const auto blank = [](QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; };
    while (first < last && blank(text.at(first)))
        ++first;
    while (last > first && blank(text.at(last - 1)))
        --last;
    return text.mid(first, last - first);
}

} // namespace

HomePageModel::HomePageModel(QObject *parent)
    : QObject(parent)
    , m_chart(new WordsPerDayChart(this))
    , m_clock([] { return QDateTime::currentDateTime(); })
    , m_zone(&localTimeZone)
{
    m_errorHold.setSingleShot(true);
    // When the hold ends the error is dropped and the panel derives again, falling back to the
    // idle copy.
    connect(&m_errorHold, &QTimer::timeout, this, [this] {
        m_heldError.clear();
        refresh();
    });
    // The flag starts true, so a model built in code has its texts at once; one made by QML skips
    // this, as classBegin() has already cleared the flag.
    refresh();
}

HomePageModel::~HomePageModel() = default;

HeroCopy HomePageModel::heroCopy(const HeroInputs &in)
{
    // Pause is checked before any statistic is computed and wins over every dictation state, key
    // watch and readiness.
    if (in.paused) {
        return {QStringLiteral("PAUSED"), QStringLiteral("Paused."),
                QStringLiteral("Resume from the chip on the right or the tray menu."), LiveCaptionDot::paused, false};
    }
    const QString key = capitalizedFirst(in.triggerLabel);
    // Where the key works: in any app, or only while an X11 window has the focus.
    const QString where = in.keyWatch == KeyWatch::x11WindowsOnly ? QStringLiteral(" in an X11 window")
                                                                  : QStringLiteral(" in any app");
    QString readyHeadline;
    QString readySubline;
    // With no entries the subline invites a first try; otherwise the headline gives this week's
    // words and the subline may lead with the time saved.
    if (in.entries.isEmpty()) {
        readyHeadline = QStringLiteral("Say something and it lands where your cursor is.");
        readySubline = key + where + QStringLiteral(" to try it.");
    } else {
        const StatsCalculator stats{in.entries, in.now, in.timeZone};
        readyHeadline = QStringLiteral("You spoke ") + ReadoutSentence::format(stats.wordsThisWeek())
            + QStringLiteral(" words this week.");
        const QString saved = HomeStats{in.entries, in.now, in.timeZone}.timeSavedText();
        readySubline = key + where + QStringLiteral(" to dictate.");
        // A dash means there is no figure for time saved, so the "That's …" sentence is left out
        // and only the key hint remains.
        if (saved != QStringLiteral("—"))
            readySubline = QStringLiteral("That's ") + saved + QStringLiteral(" you didn't spend typing. ") + readySubline;
    }
    // Appended after both variants, so the success, no-speech and error copies, which reuse
    // readySubline, carry the X11 hint too.
    if (in.keyWatch == KeyWatch::x11WindowsOnly)
        readySubline += QStringLiteral(" Settings › Permissions shows how to use it in every app.");
    const QString readyEyebrow = QStringLiteral("READY WHEN YOU ARE");
    // Dictation states come before key watch and readiness, so a take in progress shows even when
    // the key is not watched; only idle and an error without a message fall through to the checks
    // below.
    switch (in.state.kind) {
    case DictationStateKind::recording: {
        // The caption shows with its blanks trimmed, or "Listening…" while it is blank; this is
        // the only copy with the cursor shown.
        const QString caption = trimmedBlanks(in.liveCaption);
        return {QStringLiteral("LISTENING…"), caption.isEmpty() ? QStringLiteral("Listening…") : caption, QString(),
                LiveCaptionDot::listening, true};
    }
    case DictationStateKind::processing:
        return {QStringLiteral("TURNING SPEECH INTO TEXT…"), QStringLiteral("Turning speech into text…"), QString(),
                LiveCaptionDot::transcribing, false};
    case DictationStateKind::success:
        return {QStringLiteral("PASTED"), QStringLiteral("Pasted."), readySubline, LiveCaptionDot::ready, false};
    case DictationStateKind::noSpeech:
        return {readyEyebrow, QStringLiteral("Didn't catch anything."), readySubline, LiveCaptionDot::ready, false};
    case DictationStateKind::error:
        if (!in.state.message.isEmpty())
            return {QStringLiteral("SOMETHING WENT WRONG"), in.state.message, readySubline, LiveCaptionDot::paused, false};
        break;
    case DictationStateKind::idle:
        break;
    }
    // Both watching cases fall through to the readiness checks, as the X11 note already sits in
    // the ready subline.
    switch (in.keyWatch) {
    case KeyWatch::everywhere:
    case KeyWatch::x11WindowsOnly:
        break;
    case KeyWatch::needsInputMonitoring:
        return {QStringLiteral("NOT WATCHING THE KEY"), QStringLiteral("Murvane can't see the dictation key yet."),
                QStringLiteral("Allow Input Monitoring in Settings › Permissions."), LiveCaptionDot::paused, false};
    case KeyWatch::failed:
        return {QStringLiteral("NOT WATCHING THE KEY"), QStringLiteral("Murvane couldn't watch the dictation key."),
                QStringLiteral("The log file says why (Settings › Show log file)."), LiveCaptionDot::paused, false};
    }
    // A keyring check under way is tested before readiness, so it gets its own eyebrow rather than
    // "can't transcribe".
    if (in.readiness.checking())
        return {QStringLiteral("CHECKING THE KEYRING"), in.readiness.headline(), in.readiness.subline(),
                LiveCaptionDot::paused, false};
    if (!in.readiness.ready())
        return {QStringLiteral("CAN'T TRANSCRIBE YET"), in.readiness.headline(), in.readiness.subline(),
                LiveCaptionDot::paused, false};
    // A locked cleanup key swaps in its notice for the subline but keeps the ready headline and
    // tone.
    const QString cleanup = in.readiness.cleanupKeyLocked ? in.readiness.cleanupNotice() : QString();
    return {readyEyebrow, readyHeadline, cleanup.isEmpty() ? readySubline : cleanup, LiveCaptionDot::ready, false};
}

QString HomePageModel::wpmDetailFor(std::optional<qint64> delta)
{
    if (!delta)
        return QStringLiteral("all time");
    // A delta of 4 gives "+4 vs last week" and 0 gives "+0 vs last week"; for -3 the number
    // already carries its minus sign.
    return (*delta >= 0 ? QStringLiteral("+") : QString()) + QString::number(*delta) + QStringLiteral(" vs last week");
}

QString HomePageModel::todaySummaryFor(const QList<HistoryEntry> &entries, const QDateTime &now, const QTimeZone &zone)
{
    // Both today's date and each entry's date are read in the given zone, so an entry counts when
    // its creation time falls on today there.
    ZoneClock clock(zone);
    const QDate today = clock.date(now);
    qsizetype count = 0;
    qsizetype words = 0;
    for (const HistoryEntry &entry : entries) {
        if (clock.date(entry.createdAt) == today) {
            ++count;
            words += TextWords::wordCount(entry.text);
        }
    }
    return QStringLiteral("Today · ") + CueFormatter::daySummary(count, words);
}

void HomePageModel::setClock(Clock clock, ZoneSource zone)
{
    m_clock = std::move(clock);
    m_zone = std::move(zone);
    // Derives again at once, so a test reads values for the new clock and zone straight after.
    refresh();
}

void HomePageModel::setAppState(AppState *state)
{
    if (m_state == state)
        return;
    // The old state's signals and caption model are dropped before the switch, so nothing from it
    // triggers a refresh afterwards.
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    delete m_caption;
    m_caption = nullptr;
    m_state = state;
    if (state) {
        m_caption = new LiveCaptionModel(*state, this);
        const auto changed = [this] { refresh(); };
        HistoryModel *history = &state->history();
        // An append at the cap removes and inserts: one refresh once both are done.
        const auto listChanged = [this, history] {
            // While the history reports an append in progress, its removal and insertion are
            // ignored; appendFinished then refreshes once.
            if (!history->isAppending())
                refresh();
        };
        LearnedWordsModel *learned = &state->learnedWords();
        m_connections = {
            connect(state, &AppState::stateChanged, this, [this] { holdError(); }),
            connect(state, &AppState::providerReadinessChanged, this, changed),
            connect(state, &AppState::isPausedChanged, this, changed),
            connect(state, &AppState::keyWatchChanged, this, changed),
            connect(state, &AppState::liveCaptionChanged, this, changed),
            connect(m_caption, &LiveCaptionModel::triggerLabelChanged, this, changed),
            connect(history, &QAbstractItemModel::rowsInserted, this, listChanged),
            connect(history, &QAbstractItemModel::rowsRemoved, this, listChanged),
            connect(history, &QAbstractItemModel::dataChanged, this, listChanged),
            connect(history, &QAbstractItemModel::modelReset, this, listChanged),
            connect(history, &HistoryModel::appendFinished, this, changed),
            connect(learned, &ListModel::countChanged, this, changed),
        };
    }
    emit appStateChanged();
    refresh();
}

void HomePageModel::holdError()
{
    const DictationState state = m_state->state();
    // An error with a message is held for the time ErrorReading allows for reading it, restarting
    // the timer on each new error; idle leaves a held error in place, and any other state,
    // including an error without a message, drops it.
    if (state.kind == DictationStateKind::error && !state.message.isEmpty()) {
        m_heldError = state.message;
        m_errorHold.start(ErrorReading::timeFor(state.message));
    } else if (state.kind != DictationStateKind::idle) {
        // A new take, or another outcome, replaces it.
        m_heldError.clear();
        m_errorHold.stop();
    }
    refresh();
}

void HomePageModel::togglePause()
{
    if (m_state)
        m_state->setIsPaused(!m_state->isPaused());
}

void HomePageModel::componentComplete()
{
    m_complete = true;
    refresh();
}

void HomePageModel::refresh()
{
    // Under QML, refreshes are ignored until every property is set, and componentComplete() then
    // derives once.
    if (!m_complete)
        return;
    HeroInputs in;
    in.now = m_clock();
    in.timeZone = m_zone();
    qsizetype learned = 0;
    if (m_state) {
        in.state = m_state->state();
        // The take is over before its error has been read: the error stays.
        if (in.state.kind == DictationStateKind::idle && !m_heldError.isEmpty())
            in.state = DictationState::error(m_heldError);
        in.paused = m_state->isPaused();
        in.readiness = m_state->providerReadiness();
        in.keyWatch = m_state->keyWatch();
        in.liveCaption = m_state->liveCaption();
        in.triggerLabel = m_caption->triggerLabel();
        in.entries = m_state->history().entries();
        learned = m_state->learnedWords().count();
    }
    // Without a state the entries are empty, so the figures are those of an empty history and
    // historyEmpty is true.
    const HomeStats stats{in.entries, in.now, in.timeZone};
    const std::optional<qint64> wpm = stats.wpm();
    const std::optional<qint64> delta = stats.wpmDelta();

    m_copy = heroCopy(in);
    m_paused = in.paused;
    m_streakText = QString::number(StatsCalculator{in.entries, in.now, in.timeZone}.dayStreak())
        + QStringLiteral("-day streak");
    m_wpmValue = wpm ? QString::number(*wpm) : QStringLiteral("—");
    m_wpmDetail = wpmDetailFor(delta);
    // Good only when a delta exists and is zero or more, matching the plus sign wpmDetailFor()
    // puts on it.
    m_wpmDetailIsGood = delta && *delta >= 0;
    m_dictationsValue = ReadoutSentence::format(stats.dictationsThisWeek());
    m_learnedValue = ReadoutSentence::format(learned);
    m_historyEmpty = in.entries.isEmpty();
    m_todaySummary = todaySummaryFor(in.entries, in.now, in.timeZone);
    m_chart->setPoints(DailyWordCounts::last30(in.entries, in.now, in.timeZone), in.timeZone);
    // One signal covers every property, since each is notified by changed().
    emit changed();
}

} // namespace murvane
