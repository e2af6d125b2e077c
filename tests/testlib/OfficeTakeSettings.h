#pragma once
// The settings file a user of the office server would have before the real executable starts:
// batch takes held on left Alt, no clean-up, and a start that opens no window of its own accord.

#include "Application/LaunchWindowPolicy.h"
#include "Settings/Preferences.h"
#include "Settings/SettingsStore.h"
#include "Support/AppPaths.h"

#include <QUrl>

namespace murvane::test {

inline void writeOfficeTakeSettings(const QUrl &officeServer)
{
    JsonSettingsStore store(AppPaths::settingsFilePath());
    Preferences preferences(store);
    preferences.setSttProvider(STTProvider::officeServer);
    preferences.setTranscriptionEngine(TranscriptionEngine::batch);
    preferences.setTriggerMode(TriggerMode::holdToTalk);
    preferences.setTriggerKey(TriggerKey::leftOption());
    preferences.setCleanupLevel(CleanupLevel::off);
    preferences.setInstantPipelineEnabled(false);
    preferences.setOfficeServerURL(officeServer.toString());
    preferences.setLaunchAtLogin(false);
    preferences.setLastRunAppVersion(LaunchWindowPolicy::versionString(LaunchWindowPolicy::buildInfo()));
}

} // namespace murvane::test
