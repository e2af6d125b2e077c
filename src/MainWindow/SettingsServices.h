#pragma once
// What the settings page reaches beyond the central state: the microphones the desktop lists, the
// file manager that shows the log file, the log file's path, and which dictation keys the running
// key source can see. Made by the application; tests pass fakes.

#include "Platform/AudioDeviceListing.h"
#include "Platform/FileRevealing.h"
#include "Settings/TriggerKey.h"

#include <QObject>
#include <QString>
#include <qqmlregistration.h>

#include <functional>
#include <memory>

namespace murvane {

class SettingsServices : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")

public:
    using KeyCheck = std::function<bool(const TriggerKey &)>;

    // Either may be null: no microphones listed, nothing revealed. Without `keySeen` only the keys
    // every keyboard has are taken as seen.
    SettingsServices(std::shared_ptr<AudioDeviceListing> devices, std::shared_ptr<FileRevealing> revealer,
                     QString logFilePath, KeyCheck keySeen = {}, QObject *parent = nullptr)
        : QObject(parent)
        , m_devices(std::move(devices))
        , m_revealer(std::move(revealer))
        , m_logFilePath(std::move(logFilePath))
        , m_keySeen(std::move(keySeen))
    {
    }

    const std::shared_ptr<AudioDeviceListing> &devices() const { return m_devices; }
    FileRevealing *revealer() const { return m_revealer.get(); }
    const QString &logFilePath() const { return m_logFilePath; }
    bool canSeeKey(const TriggerKey &key) const
    {
        return m_keySeen ? m_keySeen(key) : key.kind() != TriggerKey::Kind::fnGlobe;
    }

private:
    std::shared_ptr<AudioDeviceListing> m_devices;
    std::shared_ptr<FileRevealing> m_revealer;
    QString m_logFilePath;
    KeyCheck m_keySeen;
};

} // namespace murvane
