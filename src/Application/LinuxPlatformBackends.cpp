/*
 * Fills a PlatformBackends with factory lambdas for the Linux desktop backends, building no
 * backend itself: each object is made only when its factory is called, and each call of a
 * make_shared factory makes a new one. The key event source and the paste key poster capture one
 * shared XTestPostedKeys, so both work from the same record of posted keys. The autostart factory
 * keeps its own copy of the executable path. The window coverage factory gives a backend only on
 * the xcb platform.
 */
#include "Application/LinuxPlatformBackends.h"

#include "Platform/AtSpi/AtSpiAccessibilityBus.h"
#include "Platform/AtSpi/AtSpiFocusedTextReader.h"
#include "Platform/Audio/QtAudioCaptureSource.h"
#include "Platform/Audio/QtAudioDeviceListing.h"
#include "Platform/Audio/PulseCueLoader.h"
#include "Platform/Clipboard/SystemPasteboard.h"
#include "Platform/Linux/EuStackSampler.h"
#include "Platform/Linux/JournalLogSink.h"
#include "Platform/Linux/KeyEventSourceFactory.h"
#include "Platform/Linux/PasteBackends.h"
#include "Platform/Linux/PortalSystemAppearance.h"
#include "Platform/Linux/SystemPermissionChecker.h"
#include "Platform/Linux/XdgAutostartLoginItem.h"
#include "Platform/Secret/SecretServiceChangeWatch.h"
#include "Platform/Secret/SecretServiceKeychainStore.h"
#include "Platform/Whisper/WhisperCppEngineBackend.h"
#include "Platform/X11/X11Compositing.h"
#include "Platform/X11/X11SystemTray.h"
#include "Platform/X11/X11WindowCoverage.h"
#include "Support/AppPaths.h"

#include <QGuiApplication>

namespace murvane {

PlatformBackends linuxPlatformBackends(const QString &executablePath)
{
    PlatformBackends backends;
    // The poster notes the XTest keys it sends so the key source takes only those for ours.
    auto postedKeys = std::make_shared<XTestPostedKeys>();
    backends.systemLogSink = [] { return std::make_shared<JournalLogSink>(); };
    backends.keychainStore = [] { return std::make_shared<SecretServiceKeychainStore>(); };
    backends.keyringWatch = [] { return std::make_shared<SecretServiceChangeWatch>(); };
    // The path is captured by value, so the factory stays usable after the caller's string is
    // gone.
    backends.loginItem = [executablePath] {
        return std::make_shared<XdgAutostartLoginItem>(AppPaths::autostartFilePath(), executablePath);
    };
    // Both this lambda and the poster's hold the shared_ptr, keeping postedKeys alive as long as
    // either factory exists.
    backends.keyEventSource = [postedKeys] { return makeKeyEventSource(postedKeys); };
    backends.audioDeviceListing = [] { return std::make_shared<QtAudioDeviceListing>(); };
    backends.audioCaptureSource = [] { return std::make_shared<QtAudioCaptureSource>(); };
    backends.soundCueLoader = [] { return std::make_shared<PulseCueLoader>(); };
    backends.pasteboard = [] { return std::make_shared<SystemPasteboard>(); };
    backends.pasteKeyPoster = [postedKeys] { return PasteBackends::makeKeyPoster(postedKeys); };
    backends.frontmostApplications = [] { return PasteBackends::makeFrontmostApplicationSource(); };
    backends.mouseMonitor = [] { return PasteBackends::makeMouseMonitor(); };
    backends.whisperEngine = [] { return std::make_shared<WhisperCppEngineBackend>(); };
    backends.stallSampler = [] { return std::make_shared<EuStackSampler>(); };
    backends.permissionChecker = [] { return std::make_shared<SystemPermissionChecker>(); };
    backends.accessibilityBus = [] { return std::make_shared<AtSpiAccessibilityBus>(); };
    backends.focusedTextReader = [] { return std::make_shared<AtSpiFocusedTextReader>(); };
    backends.keyboardHolders = [] { return PasteBackends::makeKeyboardHolders(); };
    backends.systemAppearance = [] { return std::make_shared<PortalSystemAppearance>(); };
    backends.compositing = [] { return std::make_shared<X11Compositing>(); };
    backends.xembedTray = [] { return std::make_shared<X11SystemTray>(); };
    // The platform name is read each time the factory runs, not when the set is built.
    backends.windowCoverage = []() -> std::shared_ptr<WindowCoverage> {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            return nullptr;
        return std::make_shared<X11WindowCoverage>();
    };
    // Returned by value; the lambdas own their captures, so the set stays valid after this call.
    return backends;
}

} // namespace murvane
