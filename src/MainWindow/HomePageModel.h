#pragma once
// The home page's figures and copy, derived from the central state on every change: the status
// panel's texts and tone (HeroCopy; a take's error stays as long as the overlay keeps it), the day streak, the three statistic tiles, today's summary and
// the words-per-day chart. It changes nothing but the pause flag.

#include "App/DictationState.h"
#include "App/KeyWatch.h"
#include "App/LiveCaption.h"
#include "App/ProviderReadiness.h"
#include "History/HistoryEntry.h"

#include <QDateTime>
#include <QQmlParserStatus>
#include <QString>
#include <QTimeZone>
#include <QTimer>
#include <qqmlregistration.h>

#include <functional>

namespace murvane {

class AppState;
class LiveCaptionModel;
class WordsPerDayChart;

struct HeroCopy {
    QString eyebrow;
    QString headline;
    QString subline; // empty: none shown
    LiveCaptionDot tone = LiveCaptionDot::ready; // the status tone: picks the colours and the wave
    bool showsCursor = false;

    friend bool operator==(const HeroCopy &, const HeroCopy &) = default;
};

// What the panel is told; the pause flag wins over every state.
struct HeroInputs {
    DictationState state;
    bool paused = false;
    QString liveCaption;
    QString triggerLabel; // "hold left Alt"
    QList<HistoryEntry> entries;
    QDateTime now;
    QTimeZone timeZone;
    // Unless the key is watched everywhere the panel says where it works, or what is missing.
    KeyWatch keyWatch = KeyWatch::everywhere;
    // While idle, what the chosen provider lacks.
    ProviderReadiness readiness;
};

class HomePageModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_MOC_INCLUDE("App/AppState.h")
    Q_MOC_INCLUDE("MainWindow/WordsPerDayChart.h")
    Q_PROPERTY(murvane::AppState *appState READ appState WRITE setAppState NOTIFY appStateChanged)
    Q_PROPERTY(QString eyebrow READ eyebrow NOTIFY changed)
    Q_PROPERTY(QString headline READ headline NOTIFY changed)
    Q_PROPERTY(QString subline READ subline NOTIFY changed)
    // "ready", "listening", "transcribing" or "paused".
    Q_PROPERTY(QString tone READ tone NOTIFY changed)
    Q_PROPERTY(bool showsCursor READ showsCursor NOTIFY changed)
    Q_PROPERTY(bool paused READ paused NOTIFY changed)
    Q_PROPERTY(QString streakText READ streakText NOTIFY changed)
    Q_PROPERTY(QString wpmValue READ wpmValue NOTIFY changed)
    Q_PROPERTY(QString wpmDetail READ wpmDetail NOTIFY changed)
    Q_PROPERTY(bool wpmDetailIsGood READ wpmDetailIsGood NOTIFY changed)
    Q_PROPERTY(QString dictationsValue READ dictationsValue NOTIFY changed)
    Q_PROPERTY(QString learnedValue READ learnedValue NOTIFY changed)
    Q_PROPERTY(bool historyEmpty READ historyEmpty NOTIFY changed)
    Q_PROPERTY(QString todaySummary READ todaySummary NOTIFY changed)
    Q_PROPERTY(murvane::WordsPerDayChart *chart READ chart CONSTANT)

public:
    using Clock = std::function<QDateTime()>;
    using ZoneSource = std::function<QTimeZone()>;

    explicit HomePageModel(QObject *parent = nullptr);
    ~HomePageModel() override;

    static HeroCopy heroCopy(const HeroInputs &inputs);
    // "+4 vs last week", "-3 vs last week", or "all time" without a change.
    static QString wpmDetailFor(std::optional<qint64> delta);
    static QString todaySummaryFor(const QList<HistoryEntry> &entries, const QDateTime &now, const QTimeZone &zone);

    void setClock(Clock clock, ZoneSource zone);

    AppState *appState() const { return m_state; }
    void setAppState(AppState *state);
    QString eyebrow() const { return m_copy.eyebrow; }
    QString headline() const { return m_copy.headline; }
    QString subline() const { return m_copy.subline; }
    QString tone() const { return rawValue(m_copy.tone); }
    bool showsCursor() const { return m_copy.showsCursor; }
    bool paused() const { return m_paused; }
    QString streakText() const { return m_streakText; }
    QString wpmValue() const { return m_wpmValue; }
    QString wpmDetail() const { return m_wpmDetail; }
    bool wpmDetailIsGood() const { return m_wpmDetailIsGood; }
    QString dictationsValue() const { return m_dictationsValue; }
    QString learnedValue() const { return m_learnedValue; }
    bool historyEmpty() const { return m_historyEmpty; }
    QString todaySummary() const { return m_todaySummary; }
    WordsPerDayChart *chart() const { return m_chart; }

    // The pause chip: flips the pause flag.
    Q_INVOKABLE void togglePause();
    // Derives everything again for the present moment and time zone.
    Q_INVOKABLE void refresh();

    // The last take's error, kept up after the take for as long as the overlay keeps it.
    QString heldError() const { return m_heldError; }

    void classBegin() override { m_complete = false; }
    void componentComplete() override;

signals:
    void appStateChanged();
    void changed();

private:
    // Keeps or drops the last take's error as the state moves on, then refreshes.
    void holdError();

    AppState *m_state = nullptr; // outlives the views
    LiveCaptionModel *m_caption = nullptr;
    WordsPerDayChart *m_chart = nullptr;
    Clock m_clock;
    ZoneSource m_zone;
    QList<QMetaObject::Connection> m_connections;
    bool m_complete = true;
    QString m_heldError;
    QTimer m_errorHold;

    HeroCopy m_copy;
    bool m_paused = false;
    QString m_streakText;
    QString m_wpmValue;
    QString m_wpmDetail;
    bool m_wpmDetailIsGood = false;
    QString m_dictationsValue;
    QString m_learnedValue;
    bool m_historyEmpty = true;
    QString m_todaySummary;
};

} // namespace murvane
