/*
 * Categorises an application identifier by lower-cased prefix match against two static tables, one
 * for macOS and one for Linux. category() tries chat, email, docs and code in that order and takes
 * the first category with any matching prefix. An identifier matching prefixes of two categories
 * therefore goes to the earlier one, and anything unmatched is general.
 */
#include "Cleanup/AppToneCatalog.h"

#include "Support/UnicodeText.h"

#include <array>

namespace murvane::AppToneCatalog {

namespace {

// One category's prefixes within one platform table; each table lists each of the four categories
// once.
struct PrefixList {
    AppToneCategory category;
    QStringList prefixes;
};

// macOS bundle-identifier prefixes.
const std::array<PrefixList, 4> &macTable()
{
    static const std::array<PrefixList, 4> table{{
        {AppToneCategory::chat,
         {"net.whatsapp", "com.whatsapp", "ru.keepcoder.Telegram", "org.telegram", "com.tinyspeck.slackmacgap",
          "com.hnc.Discord", "com.apple.MobileSMS", "org.whispersystems.signal-desktop", "com.facebook.archon"}},
        {AppToneCategory::email,
         {"com.apple.mail", "com.microsoft.Outlook", "com.readdle.smartemail", "com.superhuman.electron",
          "com.mimestream.Mimestream"}},
        {AppToneCategory::docs,
         {"com.apple.iWork.Pages", "com.microsoft.Word", "notion.id", "md.obsidian", "com.lukilabs.lukiapp",
          "com.apple.Notes", "com.bear-writer", "net.shinyfrog.bear"}},
        {AppToneCategory::code,
         {"com.apple.dt.Xcode", "com.microsoft.VSCode", "com.todesktop", "com.exafunction.windsurf", "com.jetbrains.",
          "com.googlecode.iterm2", "com.apple.Terminal", "dev.warp.Warp", "com.github.GitHubClient", "com.sublimetext",
          "co.zeit.hyper"}},
    }};
    return table;
}

// Linux desktop ids (reverse-DNS and plain, Flatpak ids included) and WM_CLASS names. Short
// plain prefixes such as "code" deliberately cover the whole family ("code-oss", "code-insiders").
const std::array<PrefixList, 4> &linuxTable()
{
    static const std::array<PrefixList, 4> table{{
        {AppToneCategory::chat,
         {"slack", "com.slack.Slack", "discord", "com.discordapp.Discord", "signal", "org.signal.Signal",
          "org.telegram.desktop", "telegram-desktop", "telegramdesktop"}},
        {AppToneCategory::email,
         {"thunderbird", "org.mozilla.Thunderbird", "evolution", "org.gnome.Evolution"}},
        {AppToneCategory::docs,
         {"libreoffice-", "org.libreoffice.LibreOffice", "obsidian"}},
        {AppToneCategory::code,
         {"org.gnome.Terminal", "gnome-terminal", "org.kde.konsole", "konsole", "kitty", "alacritty",
          "org.alacritty.Alacritty", "code", "com.visualstudio.code", "jetbrains-"}},
    }};
    return table;
}

} // namespace

QStringList prefixes(AppToneCategory category)
{
    QStringList result;
    // macOS prefixes come first, then Linux. general has no entries in either table, so it gets an
    // empty list.
    for (const auto *table : {&macTable(), &linuxTable()}) {
        for (const auto &list : *table) {
            if (list.category == category)
                result += list.prefixes;
        }
    }
    return result;
}

AppToneCategory category(const std::optional<QString> &bundleID)
{
    if (!bundleID)
        return AppToneCategory::general;
    // Both sides are lower-cased, so prefixes written with capitals still match an identifier
    // given in any case.
    const QString identifier = UnicodeText::lowercased(*bundleID);
    if (identifier.isEmpty())
        return AppToneCategory::general;
    for (const AppToneCategory candidate :
         {AppToneCategory::chat, AppToneCategory::email, AppToneCategory::docs, AppToneCategory::code}) {
        // A prefix matches any identifier that begins with it, with no word boundary. "code" also
        // takes "code-oss" or any longer id starting with those four letters.
        for (const QString &prefix : prefixes(candidate)) {
            if (identifier.startsWith(UnicodeText::lowercased(prefix)))
                return candidate;
        }
    }
    return AppToneCategory::general;
}

} // namespace murvane::AppToneCatalog
