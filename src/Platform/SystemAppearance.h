#pragma once
// What the desktop prefers for the app's look: a dark appearance, and whether animations should
// be left out (Reduce Motion). Both are cached and announced on change; reading never waits.

#include <QObject>

namespace murvane {

class SystemAppearance : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool prefersDark READ prefersDark NOTIFY prefersDarkChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY reduceMotionChanged)

public:
    using QObject::QObject;

    bool prefersDark() const { return m_prefersDark; }
    bool reduceMotion() const { return m_reduceMotion; }

signals:
    void prefersDarkChanged();
    void reduceMotionChanged();

protected:
    // Implementations report what the desktop said; an equal value announces nothing.
    void setPrefersDark(bool prefersDark)
    {
        if (prefersDark == m_prefersDark)
            return;
        m_prefersDark = prefersDark;
        emit prefersDarkChanged();
    }
    void setReduceMotion(bool reduceMotion)
    {
        if (reduceMotion == m_reduceMotion)
            return;
        m_reduceMotion = reduceMotion;
        emit reduceMotionChanged();
    }

private:
    bool m_prefersDark = false;
    bool m_reduceMotion = false;
};

} // namespace murvane
