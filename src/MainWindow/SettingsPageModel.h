#pragma once
// The settings page's rules: what each row shows and each menu lists, read from the settings and
// the desktop's microphones, and the page's actions, which write the settings (a new key or mode
// reaches the running key monitor through the central state at once). While the page shows it
// follows microphones plugged in or out. A failed "Open at login" change and a settings file that
// cannot be written are reported here for the page to show.

#include "App/AppState.h"
#include "Audio/AudioDeviceChangeObserver.h"
#include "MainWindow/SettingsServices.h"
#include "Platform/AudioInputDevice.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QVariantList>
#include <qqmlregistration.h>

#include <memory>

namespace murvane {


class SettingsPageModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(murvane::AppState *appState READ appState WRITE setAppState NOTIFY appStateChanged)
    Q_PROPERTY(murvane::SettingsServices *services READ services WRITE setServices NOTIFY servicesChanged)
    // Whether the page can be seen: the microphones are followed only then (their list is polled),
    // and listed afresh when it is seen again.
    Q_PROPERTY(bool active READ isActive WRITE setActive NOTIFY activeChanged)
    // [{name, title}] of the five groups in page order.
    Q_PROPERTY(QVariantList groups READ groups CONSTANT)

    Q_PROPERTY(QString keyCap READ keyCap NOTIFY keyChanged)
    Q_PROPERTY(QVariantList keyMenu READ keyMenu NOTIFY keyChanged)
    Q_PROPERTY(QString keyDescription READ keyDescription NOTIFY modeChanged)
    Q_PROPERTY(QString triggerMode READ triggerMode NOTIFY modeChanged)
    Q_PROPERTY(QVariantList modeSegments READ modeSegments CONSTANT)
    Q_PROPERTY(QString languageLabel READ languageLabel NOTIFY languageChanged)
    Q_PROPERTY(QVariantList languageMenu READ languageMenu NOTIFY languageChanged)
    Q_PROPERTY(QString microphoneLabel READ microphoneLabel NOTIFY microphoneChanged)
    Q_PROPERTY(QVariantList microphoneMenu READ microphoneMenu NOTIFY microphoneChanged)
    Q_PROPERTY(QString cleanupLevel READ cleanupLevel NOTIFY cleanupChanged)
    Q_PROPERTY(QString cleanupDescription READ cleanupDescription NOTIFY cleanupChanged)
    // Clean-up is on but its engine has no key (empty otherwise).
    Q_PROPERTY(QString cleanupNotice READ cleanupNotice NOTIFY cleanupChanged)
    Q_PROPERTY(QVariantList cleanupSegments READ cleanupSegments CONSTANT)
    Q_PROPERTY(bool editLearning READ editLearning NOTIFY editLearningChanged)
    Q_PROPERTY(QString notes READ notes NOTIFY notesChanged)
    Q_PROPERTY(QString appearance READ appearance NOTIFY appearanceChanged)
    Q_PROPERTY(QVariantList appearanceSegments READ appearanceSegments CONSTANT)
    // The login item's real state, read again after every change.
    Q_PROPERTY(bool openAtLogin READ openAtLogin NOTIFY openAtLoginChanged)
    // Why the last "Open at login" change did not take; empty when it did.
    Q_PROPERTY(QString loginError READ loginError NOTIFY openAtLoginChanged)
    // Why the settings file could not be written; empty while writes succeed.
    Q_PROPERTY(QString settingsError READ settingsError NOTIFY settingsErrorChanged)
    Q_PROPERTY(QString version READ version CONSTANT)
    // Where the speech and clean-up providers and their keys are chosen (no control on the page).
    Q_PROPERTY(QString providersNote READ providersNote CONSTANT)

public:
    explicit SettingsPageModel(QObject *parent = nullptr);
    ~SettingsPageModel() override;

    AppState *appState() const { return m_state; }
    void setAppState(AppState *state);
    SettingsServices *services() const { return m_services; }
    void setServices(SettingsServices *services);
    static QVariantList groups();

    QString keyCap() const;
    QVariantList keyMenu() const;
    QString keyDescription() const;
    QString triggerMode() const;
    static QVariantList modeSegments();
    QString languageLabel() const;
    QVariantList languageMenu() const;
    QString microphoneLabel() const;
    QVariantList microphoneMenu() const;
    QString cleanupLevel() const;
    QString cleanupDescription() const;
    QString cleanupNotice() const;
    static QVariantList cleanupSegments();
    bool editLearning() const;
    QString notes() const;
    QString appearance() const;
    static QVariantList appearanceSegments();
    bool openAtLogin() const;
    QString loginError() const { return m_loginError; }
    QString settingsError() const { return m_settingsError; }
    static QString version();
    static QString providersNote();
    QList<AudioInputDevice> inputDevices() const { return m_devices; }

    // Lists the microphones and follows their changes until stop() or the destructor; QML calls it
    // when the page is complete and active.
    void start();
    void stop();
    bool isActive() const { return m_active; }
    void setActive(bool active);

    Q_INVOKABLE void chooseKey(const QString &option);
    Q_INVOKABLE void chooseMode(const QString &mode);
    Q_INVOKABLE void chooseLanguage(const QString &code);
    // "" for the system's default microphone.
    Q_INVOKABLE void chooseMicrophone(const QString &uid);
    Q_INVOKABLE void chooseCleanup(const QString &level);
    Q_INVOKABLE void setEditLearning(bool enabled);
    // Stores the notes cut to their limit; returns where the cursor goes. The page sets the
    // field's text back only when it was cut.
    Q_INVOKABLE int editNotes(const QString &text, int cursor);
    Q_INVOKABLE void chooseAppearance(const QString &appearance);
    Q_INVOKABLE void setOpenAtLogin(bool enabled);
    Q_INVOKABLE void showLogFile();

    void classBegin() override {}
    void componentComplete() override
    {
        m_complete = true;
        if (m_active)
            start();
    }

signals:
    void activeChanged();
    void appStateChanged();
    void servicesChanged();
    void keyChanged();
    void modeChanged();
    void languageChanged();
    void microphoneChanged();
    void cleanupChanged();
    void editLearningChanged();
    void notesChanged();
    void appearanceChanged();
    void openAtLoginChanged();
    void settingsErrorChanged();

private:
    void listDevices();
    // Clears the settings error before a write; a failing write sets it again.
    void beforeWrite();
    void setSettingsError(const QString &message);

    QPointer<AppState> m_state;
    QPointer<SettingsServices> m_services;
    QList<QMetaObject::Connection> m_connections;
    QList<AudioInputDevice> m_devices;
    std::unique_ptr<AudioDeviceChangeObserver> m_deviceObserver;
    bool m_started = false;
    bool m_complete = false;
    bool m_active = true;
    QString m_loginError;
    QString m_settingsError;
};

} // namespace murvane
