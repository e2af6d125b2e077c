#pragma once
// What the composition root needs of the desktop, as factories it calls in its own order. The
// Linux set builds the real backends; tests hand in fakes.

#include <functional>
#include <memory>

namespace murvane {

class AccessibilityBus;
class AudioCaptureSource;
class AudioDeviceListing;
class DesktopCompositing;
class WindowCoverage;
class XEmbedTrayPresence;
class FocusedTextReader;
class FrontmostApplicationSource;
class KeyEventSource;
class KeyboardHolding;
class KeychainStore;
class KeyringWatching;
class LoginItemControlling;
class MouseButtonMonitoring;
class PasteKeyPosting;
class PasteboardWriting;
class PermissionChecking;
class SoundCueLoader;
class StallSampler;
class SystemAppearance;
class SystemLogSink;
class WhisperEngineBackend;

struct PlatformBackends {
    std::function<std::shared_ptr<SystemLogSink>()> systemLogSink;
    std::function<std::shared_ptr<KeychainStore>()> keychainStore;
    std::function<std::shared_ptr<LoginItemControlling>()> loginItem;
    std::function<std::unique_ptr<KeyEventSource>()> keyEventSource;
    std::function<std::shared_ptr<AudioDeviceListing>()> audioDeviceListing;
    std::function<std::shared_ptr<AudioCaptureSource>()> audioCaptureSource;
    std::function<std::shared_ptr<SoundCueLoader>()> soundCueLoader;
    std::function<std::shared_ptr<PasteboardWriting>()> pasteboard;
    std::function<std::shared_ptr<PasteKeyPosting>()> pasteKeyPoster;
    std::function<std::shared_ptr<FrontmostApplicationSource>()> frontmostApplications;
    std::function<std::shared_ptr<MouseButtonMonitoring>()> mouseMonitor;
    std::function<std::shared_ptr<WhisperEngineBackend>()> whisperEngine;
    std::function<std::shared_ptr<StallSampler>()> stallSampler;
    std::function<std::shared_ptr<PermissionChecking>()> permissionChecker;
    std::function<std::shared_ptr<AccessibilityBus>()> accessibilityBus;
    std::function<std::shared_ptr<FocusedTextReader>()> focusedTextReader;
    std::function<std::shared_ptr<SystemAppearance>()> systemAppearance;
    // Optional: without it the desktop is taken to composite.
    std::function<std::shared_ptr<DesktopCompositing>()> compositing;
    // Optional: without it only a StatusNotifierItem tray is looked for.
    std::function<std::shared_ptr<XEmbedTrayPresence>()> xembedTray;
    // Optional: without it a covered window counts as seen.
    std::function<std::shared_ptr<WindowCoverage>()> windowCoverage;
    // Optional: without it the keyring is read again only when the app asks (settings, window,
    // tray menu, a take's end).
    std::function<std::shared_ptr<KeyringWatching>()> keyringWatch;
    // Optional: without it nothing is known to hold the keyboard but a password field.
    std::function<std::shared_ptr<KeyboardHolding>()> keyboardHolders;
};

} // namespace murvane
