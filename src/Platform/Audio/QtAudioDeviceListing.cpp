/*
 * Lists capture devices from QMediaDevices and tells listeners when the list changes. Changes are
 * seen through Qt's audioInputsChanged signal or a poll timer that runs only while at least one
 * listener is registered. Both paths compare a snapshot of id-plus-description strings with the
 * last one, so the same change seen twice is reported once. Numeric ids come from m_ids, filled on
 * first sight in devices() and never erased, so a uid keeps its number for the object's life.
 */
#include "Platform/Audio/QtAudioDeviceListing.h"

#include <QAudioDevice>
#include <QMediaDevices>

#include <vector>

namespace murvane {

QtAudioDeviceListing::QtAudioDeviceListing(QObject *parent, std::chrono::milliseconds pollInterval)
    : QObject(parent)
    , m_mediaDevices(new QMediaDevices(this))
{
    // The signal stays connected with no listeners; a change then only refreshes the snapshot.
    connect(m_mediaDevices, &QMediaDevices::audioInputsChanged, this, &QtAudioDeviceListing::checkForChanges);
    m_pollTimer.setInterval(pollInterval);
    connect(&m_pollTimer, &QTimer::timeout, this, &QtAudioDeviceListing::checkForChanges);
}

QtAudioDeviceListing::~QtAudioDeviceListing() = default;

QList<AudioDeviceListing::Device> QtAudioDeviceListing::devices()
{
    QList<Device> result;
    for (const QAudioDevice &audioDevice : QMediaDevices::audioInputs()) {
        const QString uid = QString::fromUtf8(audioDevice.id());
        auto id = m_ids.constFind(uid);
        // A new uid takes the next number, so ids start at 1 and are not reused; e.g. A and B get
        // 1 and 2, and A plugged back in keeps 1.
        if (id == m_ids.cend())
            id = m_ids.insert(uid, m_nextId++);
        Device device;
        device.id = *id;
        device.uid = uid;
        device.name = audioDevice.description();
        device.inputChannelCount = audioDevice.maximumChannelCount();
        // The sound servers name a sink's monitor source "<sink>.monitor"; Qt may list it as an input.
        device.monitorOfOutput = uid.endsWith(QLatin1String(".monitor"));
        result.append(device);
    }
    return result;
}

quint64 QtAudioDeviceListing::addChangeListener(ChangeListener listener)
{
    if (m_listeners.empty()) {
        // The baseline is taken as the first listener arrives, so a change made while nobody
        // listened is not reported to it.
        m_lastSnapshot = snapshot();
        m_pollTimer.start();
    }
    const quint64 handle = m_nextHandle++;
    m_listeners.emplace(handle, std::move(listener));
    return handle;
}

void QtAudioDeviceListing::removeChangeListener(quint64 handle)
{
    // Erasing an unknown handle does nothing; the timer stops only when the last listener leaves.
    m_listeners.erase(handle);
    if (m_listeners.empty())
        m_pollTimer.stop();
}

QList<QByteArray> QtAudioDeviceListing::snapshot()
{
    QList<QByteArray> ids;
    for (const QAudioDevice &device : QMediaDevices::audioInputs())
        ids.append(device.id() + '\n' + device.description().toUtf8());
    return ids;
}

void QtAudioDeviceListing::checkForChanges()
{
    QList<QByteArray> current = snapshot();
    // Order counts: the same devices listed in another order compare unequal and are reported.
    if (current == m_lastSnapshot)
        return;
    m_lastSnapshot = std::move(current);
    notifyListeners();
}

void QtAudioDeviceListing::notifyListeners()
{
    // A listener may remove others (or itself): look each one up again before calling it.
    std::vector<quint64> handles;
    for (const auto &entry : m_listeners)
        handles.push_back(entry.first);
    for (const quint64 handle : handles) {
        const auto found = m_listeners.find(handle);
        if (found == m_listeners.end())
            continue;
        // Copied out of the map, so the listener stays alive while it runs even if it removes
        // itself.
        const ChangeListener listener = found->second;
        if (listener)
            listener();
    }
}

} // namespace murvane
