#pragma once
// Every platform backend the composition root asks for, as a fake the test can reach.

#include "Application/PlatformBackends.h"
#include "Support/KeychainStore.h"
#include "testlib/FakeAccessibilityBus.h"
#include "testlib/FakeAudioCaptureSource.h"
#include "testlib/FakeAudioDeviceListing.h"
#include "testlib/FakeFocusedTextReader.h"
#include "testlib/FakeFrontmostApplicationSource.h"
#include "testlib/FakeKeyboardHolders.h"
#include "testlib/FakeKeyring.h"
#include "testlib/FakeKeyPoster.h"
#include "testlib/FakeKeySource.h"
#include "testlib/FakeLoginItem.h"
#include "testlib/FakeMouseMonitor.h"
#include "testlib/FakePasteboard.h"
#include "testlib/FakePermissionChecker.h"
#include "testlib/FakeSystemAppearance.h"
#include "testlib/FakeWhisperEngineBackend.h"
#include "testlib/RecordingLogSink.h"

namespace murvane::test {

struct FakePlatform {
    FakePlatform();

    // Hands the fakes to the root; the key source goes with the first call.
    PlatformBackends backends();

    std::shared_ptr<RecordingLogSink> logSink;
    std::shared_ptr<FakeKeyring> keychain; // its watch is the app's keyring watch
    std::shared_ptr<FakeLoginItem> loginItem;
    FakeKeySource *keySource; // owned by the hotkey monitor once the root is built
    std::shared_ptr<FakeAudioDeviceListing> deviceListing;
    std::shared_ptr<FakeAudioCaptureSource> captureSource;
    std::shared_ptr<FakePasteboard> pasteboard;
    std::shared_ptr<FakeKeyPoster> keyPoster;
    std::shared_ptr<FakeFrontmostApplicationSource> frontmostApplications;
    std::shared_ptr<FakeKeyboardHolders> keyboardHolders; // the keyring's prompt grabs the keyboard
    std::shared_ptr<FakeMouseMonitor> mouseMonitor;
    std::shared_ptr<FakeWhisperEngineBackend> whisperEngine;
    std::shared_ptr<FakePermissionChecker> permissionChecker;
    std::shared_ptr<FakeAccessibilityBus> accessibilityBus;
    std::shared_ptr<FakeFocusedTextReader> focusedTextReader;
    std::shared_ptr<FakeSystemAppearance> systemAppearance;

private:
    std::unique_ptr<FakeKeySource> m_keySource;
};

} // namespace murvane::test
