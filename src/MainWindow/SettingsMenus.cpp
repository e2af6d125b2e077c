/*
 * Pure functions that turn the current settings, the language catalog and the device list into
 * menu entries, segment lists and row texts, with no state of their own. The anonymous-namespace
 * label functions feed the generic segments template, which builds one entry per enum case.
 * toVariant is the last step, turning entries into maps for QML. clampNotes cuts the notes by code
 * points. permissionCopy and groups hand back fixed lists that are built once.
 */
#include "MainWindow/SettingsMenus.h"

#include "App/CustomerTriggerKey.h"
#include "Support/RawEnum.h"
#include "Transcription/Languages.h"

#include <QVariantMap>

namespace murvane::SettingsMenus {

namespace {

// Both the value of the first language entry and the code languageLabel matches to show autoLabel,
// so the menu and the row label agree.
const QString autoCode = QStringLiteral("auto");
const QString autoLabel = QStringLiteral("Auto → English");
const QString systemDefault = QStringLiteral("System Default");

// Used by both microphoneMenu and microphoneLabel, so a stored device that is absent reads the
// same in the menu and on the row.
QString notConnected(const QString &uid)
{
    return uid + QStringLiteral(" — not connected");
}

// One entry per case in allCases order; value is the raw enum value, only the case equal to
// current is checked, and enabled keeps its default of true.
template <typename E>
QList<MenuEntry> segments(E current, QString (*label)(E))
{
    QList<MenuEntry> entries;
    for (E option : allCases<E>())
        entries.append({label(option), rawValue(option), option == current});
    return entries;
}

QString modeLabel(TriggerMode mode)
{
    // Any mode other than tapToggle gets the hold-to-talk label.
    return mode == TriggerMode::tapToggle ? QStringLiteral("Tap to toggle") : QStringLiteral("Hold to talk");
}

QString cleanupLabel(CleanupLevel level)
{
    switch (level) {
    case CleanupLevel::off:
        return QStringLiteral("Off");
    case CleanupLevel::light:
        return QStringLiteral("Light");
    case CleanupLevel::medium:
        return QStringLiteral("Medium");
    case CleanupLevel::high:
        return QStringLiteral("High");
    }
    // For a value outside the listed cases the label is empty.
    return {};
}

QString appearanceLabel(AppAppearance appearance)
{
    switch (appearance) {
    case AppAppearance::system:
        return QStringLiteral("System");
    case AppAppearance::light:
        return QStringLiteral("Light");
    case AppAppearance::dark:
        return QStringLiteral("Dark");
    }
    return {};
}

QString keyMenuLabel(TriggerKeyOption option)
{
    switch (option) {
    case TriggerKeyOption::fn:
        return QStringLiteral("Globe / Fn key");
    case TriggerKeyOption::rightOption:
        return QStringLiteral("Right Alt");
    case TriggerKeyOption::leftOption:
        return QStringLiteral("Left Alt");
    case TriggerKeyOption::custom:
        break;
    }
    // custom breaks out of the switch, so it gets the empty label.
    return {};
}

} // namespace

QVariantList toVariant(const QList<MenuEntry> &entries)
{
    QVariantList list;
    list.reserve(entries.size());
    for (const MenuEntry &entry : entries) {
        // Every map carries all five keys, so a QML delegate never reads an undefined field.
        list.append(QVariantMap{{QStringLiteral("label"), entry.label},
                                {QStringLiteral("value"), entry.value},
                                {QStringLiteral("checked"), entry.checked},
                                {QStringLiteral("enabled"), entry.enabled},
                                {QStringLiteral("separator"), entry.separator}});
    }
    return list;
}

QString keyCapText(TriggerKeyOption option)
{
    switch (option) {
    case TriggerKeyOption::fn:
        return QStringLiteral("Fn");
    case TriggerKeyOption::rightOption:
        return QStringLiteral("Alt right");
    case TriggerKeyOption::leftOption:
        return QStringLiteral("Alt left");
    case TriggerKeyOption::custom:
        // The custom key has no name of its own here, so the key cap shows a generic phrase.
        return QStringLiteral("your key");
    }
    return {};
}

QList<MenuEntry> keyMenu(TriggerKeyOption current, bool fnSeen)
{
    QList<MenuEntry> entries;
    for (TriggerKeyOption option : CustomerTriggerKey::options()) {
        // Every option except fn is offered; fn is offered only when fnSeen. Example: current fn,
        // fnSeen false, so offered is false, but option == current, so fn is appended checked and
        // disabled. A non-current fn with fnSeen false is skipped.
        const bool offered = option != TriggerKeyOption::fn || fnSeen;
        if (offered || option == current)
            entries.append({keyMenuLabel(option), rawValue(option), option == current, offered});
    }
    return entries;
}

QString keyDescription(TriggerMode mode)
{
    return mode == TriggerMode::tapToggle ? QStringLiteral("Tap to start, tap again to stop. Escape cancels.")
                                          : QStringLiteral("Hold to talk, let go to stop. Escape cancels.");
}

QList<MenuEntry> modeSegments(TriggerMode current)
{
    return segments(current, &modeLabel);
}

QList<MenuEntry> languageMenu(const QString &current, STTProvider provider)
{
    const QSet<QString> supported = Languages::supportedCodes(provider);
    // Auto first, then a divider entry: empty label and value, unchecked, disabled, separator set.
    // Every catalog language follows; those the provider lacks are disabled but still checked when
    // current.
    QList<MenuEntry> entries{{autoLabel, autoCode, current == autoCode}, {{}, {}, false, false, true}};
    for (const DictationLanguage &language : Languages::all())
        entries.append({language.name, language.code, language.code == current, supported.contains(language.code)});
    return entries;
}

QString languageLabel(const QString &current)
{
    if (current == autoCode)
        return autoLabel;
    for (const DictationLanguage &language : Languages::all()) {
        if (language.code == current)
            return language.name;
    }
    // A code that is neither auto nor in the catalog is shown as the code itself.
    return current;
}

QList<MenuEntry> microphoneMenu(const QList<AudioInputDevice> &devices, const std::optional<QString> &pinned)
{
    // System Default is checked only when nothing is pinned; its empty value is what
    // chooseMicrophone turns back into no pin.
    QList<MenuEntry> entries{{systemDefault, QString(), !pinned}};
    bool pinnedListed = false;
    for (const AudioInputDevice &device : devices) {
        const bool isPinned = pinned && device.uid == *pinned;
        // Two devices may share a uid only in a broken listing; the first one carries the mark.
        entries.append({device.name, device.uid, isPinned && !pinnedListed});
        pinnedListed = pinnedListed || isPinned;
    }
    // Example: pinned "usb-1" and no devices gives "System Default" unchecked, then "usb-1 — not
    // connected" checked with value "usb-1", so the choice stays visible and can be chosen again.
    if (pinned && !pinnedListed)
        entries.append({notConnected(*pinned), *pinned, true});
    return entries;
}

QString microphoneLabel(const QList<AudioInputDevice> &devices, const std::optional<QString> &pinned)
{
    if (!pinned)
        return systemDefault;
    for (const AudioInputDevice &device : devices) {
        if (device.uid == *pinned)
            return device.name;
    }
    // Same fallback text as the menu's extra entry for a stored device that is not listed.
    return notConnected(*pinned);
}

QList<MenuEntry> cleanupSegments(CleanupLevel current)
{
    return segments(current, &cleanupLabel);
}

QString cleanupDescription(CleanupLevel level)
{
    switch (level) {
    case CleanupLevel::off:
        return QStringLiteral("Types exactly what was heard. Your Dictionary words aren't used.");
    case CleanupLevel::light:
        return QStringLiteral("Fixes grammar and punctuation, removes “um” and “uh”. Your wording stays.");
    case CleanupLevel::medium:
        return QStringLiteral("Also tidies rambling sentences and repetition.");
    case CleanupLevel::high:
        return QStringLiteral("Rewrites for brevity. Your meaning stays, your phrasing may not.");
    }
    return {};
}

QList<MenuEntry> appearanceSegments(AppAppearance current)
{
    return segments(current, &appearanceLabel);
}

ClampedText clampNotes(const QString &text, int cursor)
{
    // units counts UTF-16 code units walked so far; points counts code points. The loop stops at
    // the end of the text or at notesLimit points.
    qsizetype units = 0;
    qsizetype points = 0;
    while (units < text.size() && points < notesLimit) {
        // A pair counts as two units but one point; a lone high surrogate counts as one unit and
        // one point. Example: 999 letters, an emoji pair, then a letter: after the emoji units is
        // 1001 and points 1000, so the loop stops and left(1001) keeps the emoji whole and drops
        // the last letter.
        units += (text[units].isHighSurrogate() && units + 1 < text.size() && text[units + 1].isLowSurrogate()) ? 2 : 1;
        ++points;
    }
    // Nothing was cut: the text comes back unchanged, and the cursor is only clamped into 0..size.
    if (units >= text.size())
        return {text, std::clamp(cursor, 0, int(text.size()))};
    // A cursor beyond the cut lands at its end; one inside keeps its place.
    return {text.left(units), std::clamp(cursor, 0, int(units))};
}

const QList<PermissionCopyRow> &permissionCopy()
{
    // Function-local static, built on first call; every caller shares the one list, in the order
    // microphone, input monitoring, accessibility.
    static const QList<PermissionCopyRow> rows{
        {QStringLiteral("Microphone"), QStringLiteral("Hears you while you hold the key."), PrivacyPane::microphone},
        {QStringLiteral("Input Monitoring"), QStringLiteral("Notices the dictation key in any app."),
         PrivacyPane::inputMonitoring},
        {QStringLiteral("Accessibility"), QStringLiteral("Types the text into the app you are using."),
         PrivacyPane::accessibility},
    };
    return rows;
}

const QList<SettingsGroupRow> &groups()
{
    // The order here is the page order that the groups property hands to QML.
    static const QList<SettingsGroupRow> rows{
        {QStringLiteral("shortcut"), QStringLiteral("Shortcut")},
        {QStringLiteral("speaking"), QStringLiteral("Speaking")},
        {QStringLiteral("writing"), QStringLiteral("Writing style")},
        {QStringLiteral("permissions"), QStringLiteral("Permissions")},
        {QStringLiteral("general"), QStringLiteral("General")},
    };
    return rows;
}

} // namespace murvane::SettingsMenus
