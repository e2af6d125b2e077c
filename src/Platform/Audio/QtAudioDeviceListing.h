#pragma once
// The capture devices of the desktop's sound server (PulseAudio or PipeWire) through Qt
// Multimedia. A device's uid is QAudioDevice::id; its numeric id is handed out on first sight
// and kept for the life of the process.
// Qt 6.4's PulseAudio backend keeps its device list current but never emits
// QMediaDevices::audioInputsChanged, so while anyone listens the list is also compared once a
// second; a change is reported once, whichever way it was seen.

#include "Platform/AudioDeviceListing.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QTimer>

#include <chrono>

#include <map>

class QMediaDevices;

namespace murvane {

class QtAudioDeviceListing final : public QObject, public AudioDeviceListing {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QtAudioDeviceListing)

public:
    // Main thread: the change notices arrive on the creating thread.
    explicit QtAudioDeviceListing(QObject *parent = nullptr,
                                  std::chrono::milliseconds pollInterval = std::chrono::seconds(1));
    ~QtAudioDeviceListing() override;

    QList<Device> devices() override;
    quint64 addChangeListener(ChangeListener listener) override;
    void removeChangeListener(quint64 handle) override;

private:
    static QList<QByteArray> snapshot();
    void checkForChanges();
    void notifyListeners();

    QMediaDevices *m_mediaDevices;
    QTimer m_pollTimer;
    QList<QByteArray> m_lastSnapshot;
    QHash<QString, quint32> m_ids;
    quint32 m_nextId = 1;
    std::map<quint64, ChangeListener> m_listeners;
    quint64 m_nextHandle = 1;
};

} // namespace murvane
