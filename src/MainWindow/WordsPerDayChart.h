#pragma once
// What the home page's words-per-day chart draws: its points scaled into the plot (x and y as
// fractions, y from the bottom), the grid values, the three axis labels with where they hang from
// their marks, and the sentence a screen reader hears. The view draws them with Qt Quick Shapes.

#include "History/HomeStats.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <qqmlregistration.h>

#include <optional>

namespace murvane {

class WordsPerDayChart : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the home page's model")
    // [{x, y}] fractions of the plot, oldest day first.
    // Each part announces its own change: a new dictation moves the line and today's label, rarely
    // the grid.
    Q_PROPERTY(QVariantList points READ points NOTIFY pointsChanged)
    // The y fractions of the grid lines.
    Q_PROPERTY(QVariantList grid READ grid NOTIFY gridChanged)
    // [{text, x, anchor}], anchor "leading", "center" or "trailing": the label's edge at its mark.
    Q_PROPERTY(QVariantList labels READ labels NOTIFY labelsChanged)
    Q_PROPERTY(QString accessibleSummary READ accessibleSummary NOTIFY accessibleSummaryChanged)

public:
    enum class Anchor { leading, center, trailing };

    struct Label {
        QString text;
        double x = 0;
        Anchor anchor = Anchor::center;

        friend bool operator==(const Label &, const Label &) = default;
    };

    explicit WordsPerDayChart(QObject *parent = nullptr);

    void setPoints(const QList<DayWords> &points, const QTimeZone &zone);
    const QList<DayWords> &series() const { return m_series; }

    // The top of the y scale: the busiest day, at least 1, times 1.1.
    static double top(const QList<DayWords> &series);
    // Round values from 0 up to the top, about three of them.
    static QList<double> gridValues(double top);
    // "Today · 1,204" at the last point's day, else "3 Mar".
    static QString label(const QDateTime &day, const std::optional<DayWords> &last, const QTimeZone &zone);
    static Anchor anchor(const QDateTime &day, const QDateTime &first, const std::optional<DayWords> &last);
    static QString accessibilitySummary(const std::optional<DayWords> &last);
    // The first, middle and last day's labels with their x fractions.
    static QList<Label> axisLabels(const QList<DayWords> &series, const QTimeZone &zone);

    QVariantList points() const;
    QVariantList grid() const;
    QVariantList labels() const;
    QString accessibleSummary() const;

signals:
    void pointsChanged();
    void gridChanged();
    void labelsChanged();
    void accessibleSummaryChanged();

private:
    QList<DayWords> m_series;
    QList<Label> m_labels;
};

} // namespace murvane
