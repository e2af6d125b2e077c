/*
 * Pins the string forms and parsing of the cleanup settings enums, the engine endpoints, and the
 * mapping from an application identifier to a tone category. rawValue gives each case's wire
 * string, allCases lists cases in a fixed order, and fromRawValue accepts only an exact,
 * case-sensitive match. The data-driven slots pair a _data function that fills a table with a body
 * that QTest runs once per row.
 */
#include "Cleanup/AppToneCatalog.h"
#include "Cleanup/CleanupSettings.h"

#include <QTest>

using namespace murvane;

class CleanupSettingsTest : public QObject {
    Q_OBJECT

private slots:
    void rawValuesAreTheWireStrings();
    void strictParsesAreCaseSensitive_data();
    void strictParsesAreCaseSensitive();
    void endpoints();
    void toneCategory_data();
    void toneCategory();
};

void CleanupSettingsTest::rawValuesAreTheWireStrings()
{
    // Collects the raw strings of every case in allCases order, so each comparison pins both the
    // strings and their order.
    auto raws = [](const auto &cases) {
        QStringList list;
        for (const auto value : cases)
            list.append(rawValue(value));
        return list;
    };
    QCOMPARE(raws(allCases<CleanupLevel>()), QStringList({"off", "light", "medium", "high"}));
    QCOMPARE(raws(allCases<LanguageMode>()), QStringList({"auto-en", "en", "hi", "hi-en", "same"}));
    QCOMPARE(raws(allCases<CleanupEngine>()), QStringList({"grok", "groq", "apple"}));
    QCOMPARE(raws(allCases<CleanerStyle>()), QStringList({"simple", "technical"}));
    QCOMPARE(raws(allCases<AppToneCategory>()), QStringList({"chat", "email", "docs", "code", "general"}));
}

void CleanupSettingsTest::strictParsesAreCaseSensitive_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("styleParses");
    QTest::addColumn<bool>("engineParses");
    QTest::addColumn<bool>("levelParses");

    // Each row says which of the three enums accepts the text; here a text is valid for at most
    // one of them.
    QTest::newRow("exact") << QStringLiteral("technical") << true << false << false;
    // One changed capital is enough to reject the text, so parsing does no case folding.
    QTest::newRow("capital T") << QStringLiteral("Technical") << false << false << false;
    QTest::newRow("engine in capitals") << QStringLiteral("GROQ") << false << false << false;
    QTest::newRow("engine exact") << QStringLiteral("groq") << false << true << false;
    QTest::newRow("level with capital M") << QStringLiteral("Medium") << false << false << false;
    // A trailing blank is not trimmed before matching, so it makes the text invalid.
    QTest::newRow("level with a blank") << QStringLiteral("medium ") << false << false << false;
    QTest::newRow("level exact") << QStringLiteral("medium") << false << false << true;
}

void CleanupSettingsTest::strictParsesAreCaseSensitive()
{
    QFETCH(QString, text);
    QFETCH(bool, styleParses);
    QFETCH(bool, engineParses);
    QFETCH(bool, levelParses);
    QCOMPARE(fromRawValue<CleanerStyle>(text).has_value(), styleParses);
    QCOMPARE(fromRawValue<CleanupEngine>(text).has_value(), engineParses);
    QCOMPARE(fromRawValue<CleanupLevel>(text).has_value(), levelParses);
}

void CleanupSettingsTest::endpoints()
{
    // The on-device engine has no URL; the two network engines each need https, a non-empty host
    // and their own path.
    QVERIFY(!endpoint(CleanupEngine::apple).has_value());
    for (const auto &[engine, path] : {std::pair{CleanupEngine::grok, "/v1/chat/completions"},
                                       std::pair{CleanupEngine::groq, "/openai/v1/chat/completions"}}) {
        // Each engine's path is compared exactly, so the two paths cannot be swapped without
        // failing.
        const auto url = endpoint(engine);
        QVERIFY(url.has_value());
        QCOMPARE(url->scheme(), QStringLiteral("https"));
        QVERIFY(!url->host().isEmpty());
        QCOMPARE(url->path(), QString::fromLatin1(path));
    }
}

void CleanupSettingsTest::toneCategory_data()
{
    // The identifier is optional so that an absent one and an empty one can be tested separately;
    // both fall back to general.
    QTest::addColumn<std::optional<QString>>("identifier");
    QTest::addColumn<AppToneCategory>("category");

    QTest::newRow("absent") << std::optional<QString>() << AppToneCategory::general;
    QTest::newRow("empty") << std::optional<QString>(QString()) << AppToneCategory::general;
    // Matching ignores case: an all-capitals identifier still maps to email.
    QTest::newRow("mail in capitals") << std::optional<QString>("COM.APPLE.MAIL") << AppToneCategory::email;
    // Matching works by prefix, so an identifier that merely begins with a known one takes its
    // category.
    QTest::newRow("prefix only: mail family") << std::optional<QString>("com.apple.mailbox.helper") << AppToneCategory::email;
    QTest::newRow("jetbrains family") << std::optional<QString>("com.jetbrains.pycharm") << AppToneCategory::code;
    // A family prefix ending in a dot needs that dot: the same letters without it fall through to
    // general.
    QTest::newRow("jetbrains needs the dot") << std::optional<QString>("com.jetbrainsx") << AppToneCategory::general;
    QTest::newRow("todesktop family") << std::optional<QString>("com.todesktop.230313mzl4w4u92")
                                      << AppToneCategory::code;
    QTest::newRow("telegram, mixed case entry") << std::optional<QString>("ru.keepcoder.telegram") << AppToneCategory::chat;
    QTest::newRow("obsidian") << std::optional<QString>("md.obsidian") << AppToneCategory::docs;
    QTest::newRow("unknown") << std::optional<QString>("org.example.app") << AppToneCategory::general;

    // Linux desktop ids and WM_CLASS names.
    QTest::newRow("gnome terminal id") << std::optional<QString>("org.gnome.Terminal.desktop") << AppToneCategory::code;
    QTest::newRow("gnome terminal class") << std::optional<QString>("gnome-terminal-server") << AppToneCategory::code;
    QTest::newRow("konsole") << std::optional<QString>("org.kde.konsole") << AppToneCategory::code;
    QTest::newRow("kitty") << std::optional<QString>("kitty") << AppToneCategory::code;
    // Window class names may be capitalised; matching still ignores case.
    QTest::newRow("alacritty class") << std::optional<QString>("Alacritty") << AppToneCategory::code;
    QTest::newRow("vs code") << std::optional<QString>("code") << AppToneCategory::code;
    QTest::newRow("vs code oss") << std::optional<QString>("code-oss") << AppToneCategory::code;
    // A class name built from a family name and a hyphen maps the same way as the dotted
    // reverse-domain form.
    QTest::newRow("jetbrains class") << std::optional<QString>("jetbrains-idea") << AppToneCategory::code;
    QTest::newRow("slack class") << std::optional<QString>("Slack") << AppToneCategory::chat;
    QTest::newRow("discord") << std::optional<QString>("discord") << AppToneCategory::chat;
    QTest::newRow("signal class") << std::optional<QString>("Signal") << AppToneCategory::chat;
    QTest::newRow("telegram id") << std::optional<QString>("org.telegram.desktop") << AppToneCategory::chat;
    QTest::newRow("telegram class") << std::optional<QString>("TelegramDesktop") << AppToneCategory::chat;
    QTest::newRow("thunderbird") << std::optional<QString>("thunderbird") << AppToneCategory::email;
    QTest::newRow("thunderbird flatpak") << std::optional<QString>("org.mozilla.Thunderbird") << AppToneCategory::email;
    QTest::newRow("evolution") << std::optional<QString>("evolution") << AppToneCategory::email;
    QTest::newRow("libreoffice writer") << std::optional<QString>("libreoffice-writer") << AppToneCategory::docs;
    QTest::newRow("obsidian class") << std::optional<QString>("obsidian") << AppToneCategory::docs;
    // An identifier with no catalog entry falls back to general.
    QTest::newRow("firefox") << std::optional<QString>("firefox") << AppToneCategory::general;
}

void CleanupSettingsTest::toneCategory()
{
    QFETCH(std::optional<QString>, identifier);
    QFETCH(AppToneCategory, category);
    // Each row feeds one identifier through the catalog and compares the resulting category
    // exactly.
    QCOMPARE(AppToneCatalog::category(identifier), category);
}

QTEST_GUILESS_MAIN(CleanupSettingsTest)
#include "CleanupSettingsTest.moc"
