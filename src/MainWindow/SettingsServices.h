#pragma once
// What the settings page reaches beyond the central state: the microphones the desktop lists, the
// file manager that shows the log file, and the log file's path. Made by the application; tests
// pass fakes.

#include "Platform/AudioDeviceListing.h"
#include "Platform/FileRevealing.h"

#include <QObject>
#include <QString>
#include <qqmlregistration.h>

#include <memory>

namespace murvane {

class SettingsServices : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")

public:
    // Either may be null: no microphones listed, nothing revealed.
    SettingsServices(std::shared_ptr<AudioDeviceListing> devices, std::shared_ptr<FileRevealing> revealer,
                     QString logFilePath, QObject *parent = nullptr)
        : QObject(parent)
        , m_devices(std::move(devices))
        , m_revealer(std::move(revealer))
        , m_logFilePath(std::move(logFilePath))
    {
    }

    const std::shared_ptr<AudioDeviceListing> &devices() const { return m_devices; }
    FileRevealing *revealer() const { return m_revealer.get(); }
    const QString &logFilePath() const { return m_logFilePath; }

private:
    std::shared_ptr<AudioDeviceListing> m_devices;
    std::shared_ptr<FileRevealing> m_revealer;
    QString m_logFilePath;
};

} // namespace murvane
