#pragma once
// What the overlay's view reads: the state, the smoothed microphone level and the caption.
// Main thread only. Assigning a field its current value notifies no one.

#include "Overlay/OverlayState.h"

#include <QObject>
#include <QString>
#include <qqmlregistration.h>

namespace murvane {

class OverlayModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the overlay's controller")
    Q_PROPERTY(murvane::OverlayStateEnum::OverlayState state READ state NOTIFY stateChanged)
    Q_PROPERTY(double level READ level NOTIFY levelChanged)
    Q_PROPERTY(QString caption READ caption NOTIFY captionChanged)

public:
    explicit OverlayModel(QObject *parent = nullptr);

    OverlayState state() const { return m_state; }
    void setState(OverlayState state);
    // The display level, 0…1.
    double level() const { return m_level; }
    void setLevel(double level);
    QString caption() const { return m_caption; }
    void setCaption(const QString &caption);

signals:
    void stateChanged();
    void levelChanged();
    void captionChanged();

private:
    OverlayState m_state = OverlayState::idle;
    double m_level = 0.0;
    QString m_caption;
};

} // namespace murvane
