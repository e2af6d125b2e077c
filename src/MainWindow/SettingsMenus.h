#pragma once
// The texts and menu entries of the settings page and the permissions screen: what each menu
// lists, which entry is checked or greyed out, each row's description and the version text. The
// page model turns them into what QML binds to.

#include "Platform/AudioInputDevice.h"
#include "Platform/PermissionChecking.h"
#include "Settings/AppAppearance.h"
#include "Settings/CleanupLevel.h"
#include "Settings/STTProvider.h"
#include "Settings/TriggerKeyOption.h"
#include "Settings/TriggerMode.h"

#include <QList>
#include <QString>
#include <QVariantList>

#include <optional>

namespace murvane {

// One entry of a menu or one segment of a segmented control. `value` is what choosing it hands
// back: a raw enum value, a language code or a device uid ("" for none).
struct MenuEntry {
    QString label;
    QString value;
    bool checked = false;
    bool enabled = true;
    // A divider line, not a choice.
    bool separator = false;

    bool operator==(const MenuEntry &) const = default;
};

// One permission as the permissions screen and the settings page list it.
struct PermissionCopyRow {
    QString title;
    QString description;
    PrivacyPane pane;
};

// A group of the settings page: its name (what the main window asks to scroll to) and title.
struct SettingsGroupRow {
    QString name;
    QString title;
};

namespace SettingsMenus {

// [{label, value, checked, enabled, separator}] for QML.
QVariantList toVariant(const QList<MenuEntry> &entries);

QString keyCapText(TriggerKeyOption option);
// The offered keys; the custom key is never offered, so with it none is checked. The Fn key only
// where the running key source can see it (never on X11); while it is still the stored choice it
// stays listed, checked and disabled.
QList<MenuEntry> keyMenu(TriggerKeyOption current, bool fnSeen);
QString keyDescription(TriggerMode mode);
QList<MenuEntry> modeSegments(TriggerMode current);

// "Auto → English", a divider, then the catalog; entries the provider cannot take are disabled.
QList<MenuEntry> languageMenu(const QString &current, STTProvider provider);
QString languageLabel(const QString &current);

// "System Default", the devices, then the stored device when it is not connected.
QList<MenuEntry> microphoneMenu(const QList<AudioInputDevice> &devices, const std::optional<QString> &pinned);
QString microphoneLabel(const QList<AudioInputDevice> &devices, const std::optional<QString> &pinned);

QList<MenuEntry> cleanupSegments(CleanupLevel current);
QString cleanupDescription(CleanupLevel level);
QList<MenuEntry> appearanceSegments(AppAppearance current);

// The notes keep at most this many code points.
inline constexpr qsizetype notesLimit = 1000;
struct ClampedText {
    QString text;
    int cursor = 0;
    bool operator==(const ClampedText &) const = default;
};
// The first `notesLimit` code points (a surrogate pair is never split); the cursor stays where it
// was, or at the end when the cut removed its place.
ClampedText clampNotes(const QString &text, int cursor);

const QList<PermissionCopyRow> &permissionCopy();
// The five groups in page order.
const QList<SettingsGroupRow> &groups();

} // namespace SettingsMenus
} // namespace murvane
