#pragma once
// A duration in seconds as the live clients' log lines print it: the shortest decimal form that
// reads back as the same number, always with a fraction ("5.0", "0.25").

#include <QLocale>
#include <QString>

namespace murvane {

inline QString secondsText(double seconds)
{
    QString text = QString::number(seconds, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && !text.contains(QLatin1Char('n')))
        text += QStringLiteral(".0");
    return text;
}

} // namespace murvane
