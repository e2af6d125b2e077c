/*
 * Bridges the settings page in QML to the central state: setAppState wires each preferences signal
 * to a row's notify signal, and every getter recomputes its value through SettingsMenus on each
 * read rather than caching it. The choose and set actions parse the raw value QML hands back,
 * clear the settings error through beforeWrite, then write the preference. The device list is the
 * only data held locally: start lists it and follows device changes, and stop drops the observer,
 * both gated by the active flag and componentComplete. The settings error combines write failures
 * with the load problem.
 */
#include "MainWindow/SettingsPageModel.h"

#include "App/AppState.h"
#include "Audio/AudioInputDevices.h"
#include "MainWindow/SettingsMenus.h"
#include "Settings/LaunchAtLoginToggle.h"
#include "Settings/Preferences.h"
#include "Support/AppPaths.h"
#include "Support/AppVersion.h"
#include "Support/Log.h"
#include "Support/RawEnum.h"

#include <QVariantMap>

namespace murvane {

SettingsPageModel::SettingsPageModel(QObject *parent)
    : QObject(parent)
{
}

SettingsPageModel::~SettingsPageModel()
{
    // Drops the device observer so its callback stops running.
    stop();
}

void SettingsPageModel::setAppState(AppState *state)
{
    if (m_state == state)
        return;
    // Cuts every link to the previous state so its changes no longer reach this page.
    for (const auto &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_state = state;
    if (m_state) {
        Preferences &prefs = m_state->preferences();
        m_connections = {
            connect(m_state, &AppState::triggerKeyOptionChanged, this, &SettingsPageModel::keyChanged),
            connect(&prefs, &Preferences::triggerModeChanged, this, &SettingsPageModel::modeChanged),
            connect(&prefs, &Preferences::dictationLanguageChanged, this, &SettingsPageModel::languageChanged),
            connect(&prefs, &Preferences::sttProviderChanged, this, &SettingsPageModel::languageChanged),
            connect(&prefs, &Preferences::inputDeviceUIDChanged, this, &SettingsPageModel::microphoneChanged),
            connect(&prefs, &Preferences::cleanupLevelChanged, this, &SettingsPageModel::cleanupChanged),
            connect(state, &AppState::providerReadinessChanged, this, &SettingsPageModel::cleanupChanged),
            connect(&prefs, &Preferences::editLearningEnabledChanged, this, &SettingsPageModel::editLearningChanged),
            connect(&prefs, &Preferences::cleanerContextNotesChanged, this, &SettingsPageModel::notesChanged),
            connect(&prefs, &Preferences::appearanceChanged, this, &SettingsPageModel::appearanceChanged),
            connect(&prefs.defaults(), &SettingsStore::writeFailed, this, &SettingsPageModel::setSettingsError),
        };
    }
    // Starts the new state with its last write error or, failing that, its load problem; a null
    // state ends with an empty error.
    setSettingsError(m_state ? m_state->preferences().defaults().writeError() : QString());
    emit appStateChanged();
    // Emits every row's notify signal once so QML rereads all bindings from the new state.
    // settingsErrorChanged was already sent by setSettingsError when the text changed.
    for (auto signal : {&SettingsPageModel::keyChanged, &SettingsPageModel::modeChanged,
                        &SettingsPageModel::languageChanged, &SettingsPageModel::microphoneChanged,
                        &SettingsPageModel::cleanupChanged, &SettingsPageModel::editLearningChanged,
                        &SettingsPageModel::notesChanged, &SettingsPageModel::appearanceChanged,
                        &SettingsPageModel::openAtLoginChanged})
        emit(this->*signal)();
}

void SettingsPageModel::setServices(SettingsServices *services)
{
    if (m_services == services)
        return;
    // Restarts only a page that was running, so the observer follows the new services' devices; a
    // page not yet started stays stopped.
    const bool started = m_started;
    stop();
    m_services = services;
    if (started)
        start();
    emit servicesChanged();
    emit keyChanged(); // which keys can be seen comes with the services
}

QVariantList SettingsPageModel::groups()
{
    QVariantList list;
    for (const SettingsGroupRow &group : SettingsMenus::groups())
        list.append(QVariantMap{{QStringLiteral("name"), group.name}, {QStringLiteral("title"), group.title}});
    return list;
}

QString SettingsPageModel::keyCap() const
{
    return m_state ? SettingsMenus::keyCapText(m_state->triggerKeyOption()) : QString();
}

QVariantList SettingsPageModel::keyMenu() const
{
    if (!m_state)
        return {};
    // With no services, or with services that cannot see the key, fn is listed only while it is
    // the stored choice.
    const bool fnSeen = m_services && m_services->canSeeKey(TriggerKey::fnGlobe());
    return SettingsMenus::toVariant(SettingsMenus::keyMenu(m_state->triggerKeyOption(), fnSeen));
}

QString SettingsPageModel::keyDescription() const
{
    return m_state ? SettingsMenus::keyDescription(m_state->preferences().triggerMode()) : QString();
}

QString SettingsPageModel::triggerMode() const
{
    return m_state ? rawValue(m_state->preferences().triggerMode()) : QString();
}

QVariantList SettingsPageModel::modeSegments()
{
    // The list is CONSTANT, so it is built with a fixed current value; the live choice is read
    // from triggerMode.
    return SettingsMenus::toVariant(SettingsMenus::modeSegments(TriggerMode::holdToTalk));
}

QString SettingsPageModel::languageLabel() const
{
    return m_state ? SettingsMenus::languageLabel(m_state->preferences().dictationLanguage()) : QString();
}

QVariantList SettingsPageModel::languageMenu() const
{
    if (!m_state)
        return {};
    const Preferences &prefs = m_state->preferences();
    return SettingsMenus::toVariant(SettingsMenus::languageMenu(prefs.dictationLanguage(), prefs.sttProvider()));
}

QString SettingsPageModel::microphoneLabel() const
{
    return m_state ? SettingsMenus::microphoneLabel(m_devices, m_state->preferences().inputDeviceUID()) : QString();
}

QVariantList SettingsPageModel::microphoneMenu() const
{
    if (!m_state)
        return {};
    return SettingsMenus::toVariant(SettingsMenus::microphoneMenu(m_devices, m_state->preferences().inputDeviceUID()));
}

QString SettingsPageModel::cleanupLevel() const
{
    return m_state ? rawValue(m_state->preferences().cleanupLevel()) : QString();
}

QString SettingsPageModel::cleanupDescription() const
{
    return m_state ? SettingsMenus::cleanupDescription(m_state->preferences().cleanupLevel()) : QString();
}

QString SettingsPageModel::cleanupNotice() const
{
    return m_state ? m_state->providerReadiness().cleanupNotice() : QString();
}

QVariantList SettingsPageModel::cleanupSegments()
{
    return SettingsMenus::toVariant(SettingsMenus::cleanupSegments(CleanupLevel::light));
}

bool SettingsPageModel::editLearning() const
{
    return m_state && m_state->preferences().editLearningEnabled();
}

QString SettingsPageModel::notes() const
{
    return m_state ? m_state->preferences().cleanerContextNotes() : QString();
}

QString SettingsPageModel::appearance() const
{
    return m_state ? rawValue(m_state->preferences().appearance()) : QString();
}

QVariantList SettingsPageModel::appearanceSegments()
{
    return SettingsMenus::toVariant(SettingsMenus::appearanceSegments(AppAppearance::system));
}

bool SettingsPageModel::openAtLogin() const
{
    // With no state or no login control, the switch shows off.
    if (!m_state || !m_state->launchToggle().control())
        return false;
    return m_state->launchToggle().control()->status() == LoginItemStatus::enabled;
}

QString SettingsPageModel::version()
{
    return AppVersion::current();
}

QString SettingsPageModel::providersNote()
{
    return QStringLiteral("The speech and clean-up services and their keys are not chosen here: they are set in "
                          "settings.json and the keyring, as %1 explains.")
        .arg(AppPaths::readmeReference());
}

void SettingsPageModel::start()
{
    // Makes a second call a no-op, since componentComplete and setActive can both call start.
    if (m_started)
        return;
    m_started = true;
    // Lists the devices at once, so the menu is current before any change is noticed.
    listDevices();
    if (m_services && m_services->devices()) {
        QPointer<SettingsPageModel> self(this);
        // The callback lists again only while this object still exists.
        m_deviceObserver = std::make_unique<AudioDeviceChangeObserver>(m_services->devices(), [self] {
            if (self)
                self->listDevices();
        });
    }
}

void SettingsPageModel::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    // Before componentComplete only the flag is stored; componentComplete then starts the page if
    // it is active.
    if (m_complete)
        active ? start() : stop();
    emit activeChanged();
}

void SettingsPageModel::stop()
{
    m_started = false;
    // m_devices is kept, so the menu shows the last list until start lists the devices again.
    m_deviceObserver.reset();
}

void SettingsPageModel::listDevices()
{
    QList<AudioInputDevice> devices;
    if (m_services && m_services->devices())
        devices = AudioInputDevices(m_services->devices()).available();
    // An unchanged list sends no signal, so a device notice that changes nothing leaves the
    // bindings alone; with no services the list becomes empty.
    if (devices == m_devices)
        return;
    m_devices = devices;
    emit microphoneChanged();
}

void SettingsPageModel::beforeWrite()
{
    setSettingsError(QString());
}

// A write's failure first; else what the load left out of settings.json, which stays said.
void SettingsPageModel::setSettingsError(const QString &message)
{
    QString shown;
    // Example: a write failing with "disk full" shows "Your settings could not be saved: disk
    // full"; beforeWrite passes an empty message, which falls back to the load problem, so that
    // problem stays shown after a write succeeds.
    if (!message.isEmpty())
        shown = QStringLiteral("Your settings could not be saved: ") + message;
    else if (m_state)
        shown = m_state->preferences().defaults().loadProblem();
    if (shown == m_settingsError)
        return;
    m_settingsError = shown;
    emit settingsErrorChanged();
}

void SettingsPageModel::chooseKey(const QString &option)
{
    const auto parsed = fromRawValue<TriggerKeyOption>(option);
    // custom is refused even though it parses, since the key menu never lists it as a choice.
    if (!m_state || !parsed || *parsed == TriggerKeyOption::custom)
        return;
    // The error is cleared first, so a write that fails sets it again through writeFailed.
    beforeWrite();
    m_state->setTriggerKeyOption(*parsed);
}

void SettingsPageModel::chooseMode(const QString &mode)
{
    const auto parsed = fromRawValue<TriggerMode>(mode);
    if (!m_state || !parsed)
        return;
    beforeWrite();
    m_state->preferences().setTriggerMode(*parsed);
}

void SettingsPageModel::chooseLanguage(const QString &code)
{
    // Only an empty code is refused; any other string is stored without a check against the
    // catalog.
    if (!m_state || code.isEmpty())
        return;
    beforeWrite();
    m_state->preferences().setDictationLanguage(code);
}

void SettingsPageModel::chooseMicrophone(const QString &uid)
{
    if (!m_state)
        return;
    beforeWrite();
    // An empty uid, the value of the System Default entry, clears the pin.
    m_state->preferences().setInputDeviceUID(uid.isEmpty() ? std::nullopt : std::optional<QString>(uid));
}

void SettingsPageModel::chooseCleanup(const QString &level)
{
    const auto parsed = fromRawValue<CleanupLevel>(level);
    if (!m_state || !parsed)
        return;
    beforeWrite();
    m_state->preferences().setCleanupLevel(*parsed);
}

void SettingsPageModel::setEditLearning(bool enabled)
{
    if (!m_state)
        return;
    beforeWrite();
    m_state->preferences().setEditLearningEnabled(enabled);
}

int SettingsPageModel::editNotes(const QString &text, int cursor)
{
    const SettingsMenus::ClampedText clamped = SettingsMenus::clampNotes(text, cursor);
    // Writes only when the cut text differs from the stored notes, so an unchanged edit neither
    // touches the settings nor clears the error; the cursor is returned even without a state.
    if (m_state && clamped.text != m_state->preferences().cleanerContextNotes()) {
        beforeWrite();
        m_state->preferences().setCleanerContextNotes(clamped.text);
    }
    return clamped.cursor;
}

void SettingsPageModel::chooseAppearance(const QString &appearance)
{
    const auto parsed = fromRawValue<AppAppearance>(appearance);
    if (!m_state || !parsed)
        return;
    beforeWrite();
    m_state->preferences().setAppearance(*parsed);
}

void SettingsPageModel::setOpenAtLogin(bool enabled)
{
    if (!m_state)
        return;
    beforeWrite();
    m_state->setLaunchAtLogin(enabled);
    // The switch shows the login item's real state; when it did not follow, the page says so.
    m_loginError = openAtLogin() == enabled ? QString()
        : enabled ? QStringLiteral("Murvane could not be set to open at login. The log file says why.")
                  : QStringLiteral("Murvane could not stop opening at login. The log file says why.");
    // Sent even when the state did not move, because loginError shares this signal.
    emit openAtLoginChanged();
}

void SettingsPageModel::showLogFile()
{
    // Does nothing without services or a revealer.
    if (!m_services || !m_services->revealer())
        return;
    m_services->revealer()->reveal(m_services->logFilePath());
}

} // namespace murvane
