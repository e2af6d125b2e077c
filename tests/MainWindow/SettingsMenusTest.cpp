/*
 * Checks the pure menu and text builders in SettingsMenus, along with AppVersion's version string,
 * through table-driven cases. Each builder returns MenuEntry values carrying a value, a label and
 * checked, enabled and separator flags. The tests compare the values, labels, enabled sets and
 * checked sets produced against what the settings page is meant to show. No objects or signals are
 * involved: every case calls a free function and compares its result, so the data rows alone
 * define the expected behaviour for trigger keys, modes, cleanup levels, languages, microphones,
 * note clamping and permission copy.
 */
#include "MainWindow/SettingsMenus.h"
#include "Support/AppVersion.h"

#include <QTest>

using namespace murvane;
using namespace murvane::SettingsMenus;

namespace {

// The values of the checked entries, in order.
QStringList checkedValues(const QList<MenuEntry> &entries)
{
    QStringList values;
    for (const MenuEntry &entry : entries) {
        // Kept in menu order, so a comparison also checks which entry is marked; an empty list
        // means nothing is marked.
        if (entry.checked)
            values << entry.value;
    }
    return values;
}

// Builds the long inputs for the limit rows; zero or negative times gives an empty string.
QString repeated(const QString &unit, int times)
{
    QString text;
    for (int i = 0; i < times; ++i)
        text += unit;
    return text;
}

// Used by the note-clamp rows to check that a cut never leaves half of a surrogate pair.
const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // one code point, two UTF-16 units

} // namespace

class SettingsMenusTest : public QObject {
    Q_OBJECT

private slots:
    // Fn is offered only where the key source sees it; a stored Fn it cannot see stays listed,
    // checked and disabled, so the page shows what is set without offering it.
    void keyMenuOffersTheKeysTheSourceSees_data()
    {
        // Each row names the stored key, whether the source sees Fn, and the expected key cap,
        // then lists the values offered (enabled), listed (all entries) and checked, in menu
        // order.
        QTest::addColumn<TriggerKeyOption>("current");
        QTest::addColumn<bool>("fnSeen");
        QTest::addColumn<QString>("keyCap");
        QTest::addColumn<QStringList>("offered");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QStringList>("checked");
        // Full menu order is fn, rightOption, leftOption; alts is the same list without fn.
        const QStringList all{"fn", "rightOption", "leftOption"};
        const QStringList alts{"rightOption", "leftOption"};
        QTest::newRow("fn, seen") << TriggerKeyOption::fn << true << "Fn" << all << all << QStringList{"fn"};
        // Fn stored but unseen stays listed and checked yet drops out of the enabled set.
        QTest::newRow("fn, not seen") << TriggerKeyOption::fn << false << "Fn" << alts << all << QStringList{"fn"};
        QTest::newRow("right, fn seen") << TriggerKeyOption::rightOption << true << "Alt right" << all << all
                                        << QStringList{"rightOption"};
        // With a non-Fn key stored and Fn unseen, fn is not listed at all.
        QTest::newRow("left, fn not seen") << TriggerKeyOption::leftOption << false << "Alt left" << alts << alts
                                           << QStringList{"leftOption"};
        // custom is never listed, so nothing is checked, and the key cap falls back to generic
        // text.
        QTest::newRow("custom: none marked") << TriggerKeyOption::custom << false << "your key" << alts << alts
                                             << QStringList{};
    }
    void keyMenuOffersTheKeysTheSourceSees()
    {
        QFETCH(TriggerKeyOption, current);
        QFETCH(bool, fnSeen);
        QFETCH(QString, keyCap);
        QFETCH(QStringList, offered);
        QFETCH(QStringList, listed);
        QFETCH(QStringList, checked);
        const QList<MenuEntry> menu = keyMenu(current, fnSeen);
        QStringList values;
        QStringList enabled;
        // One pass collects every value and, separately, the enabled ones, so listed and offered
        // are checked independently.
        for (const MenuEntry &entry : menu) {
            values << entry.value;
            if (entry.enabled)
                enabled << entry.value;
        }
        QCOMPARE(values, listed);
        QCOMPARE(enabled, offered);
        // The Fn label is checked only when fn is listed, and it is then always first.
        if (listed.first() == QLatin1String("fn"))
            QCOMPARE(menu[0].label, QStringLiteral("Globe / Fn key"));
        // keyCapText takes only the stored key, not whether Fn is seen.
        QCOMPARE(keyCapText(current), keyCap);
        QCOMPARE(checkedValues(menu), checked);
    }

    void descriptionsFollowTheChoice()
    {
        QCOMPARE(keyDescription(TriggerMode::holdToTalk), QStringLiteral("Hold to talk, let go to stop. Escape cancels."));
        QCOMPARE(keyDescription(TriggerMode::tapToggle),
                 QStringLiteral("Tap to start, tap again to stop. Escape cancels."));
        // Collecting into a set and expecting size 4 proves the four cleanup descriptions are
        // pairwise different.
        QSet<QString> descriptions;
        for (CleanupLevel level : {CleanupLevel::off, CleanupLevel::light, CleanupLevel::medium, CleanupLevel::high})
            descriptions.insert(cleanupDescription(level));
        QCOMPARE(descriptions.size(), 4);
        QCOMPARE(cleanupDescription(CleanupLevel::off),
                 QStringLiteral("Types exactly what was heard. Your Dictionary words aren't used."));
        // Index 2 being Medium fixes its place among the four segments, and only the stored level
        // is checked.
        const QList<MenuEntry> levels = cleanupSegments(CleanupLevel::medium);
        QCOMPARE(levels.size(), 4);
        QCOMPARE(levels[2].label, QStringLiteral("Medium"));
        QCOMPARE(checkedValues(levels), QStringList{"medium"});
        QCOMPARE(appearanceSegments(AppAppearance::dark).last().label, QStringLiteral("Dark"));
        QCOMPARE(modeSegments(TriggerMode::tapToggle)[1].label, QStringLiteral("Tap to toggle"));
    }

    void languageMenu_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<STTProvider>("provider");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QStringList>("checked");
        QTest::addColumn<bool>("someDisabled");
        // Columns: stored code, provider, expected label, expected checked set, and whether any
        // language entry is disabled.
        QTest::newRow("auto") << "auto" << STTProvider::qorCloud << "Auto → English" << QStringList{"auto"} << false;
        QTest::newRow("catalog language") << "de" << STTProvider::whisperLocal << "German" << QStringList{"de"} << false;
        // A code outside the catalog is shown as its own label and nothing in the menu is checked.
        QTest::newRow("unknown code shows itself") << "xx" << STTProvider::qorCloud << "xx" << QStringList{} << false;
        // Only deepgram and grok grey out languages; qorCloud and whisperLocal leave every entry
        // enabled.
        QTest::newRow("deepgram greys out") << "auto" << STTProvider::deepgram << "Auto → English"
                                            << QStringList{"auto"} << true;
        QTest::newRow("grok greys out") << "auto" << STTProvider::grok << "Auto → English" << QStringList{"auto"}
                                        << true;
    }
    void languageMenu()
    {
        QFETCH(QString, current);
        QFETCH(STTProvider, provider);
        QFETCH(QString, label);
        QFETCH(QStringList, checked);
        QFETCH(bool, someDisabled);
        const QList<MenuEntry> menu = SettingsMenus::languageMenu(current, provider);
        QCOMPARE(menu[0].value, QStringLiteral("auto"));
        QVERIFY(menu[0].enabled);
        QVERIFY(menu[1].separator);
        // Layout is auto, a separator, then 100 language entries: 1 + 1 + 100 = 102.
        QCOMPARE(menu.size(), 102);
        // languageLabel takes only the code, so the provider never changes the label.
        QCOMPARE(languageLabel(current), label);
        QCOMPARE(checkedValues(menu), checked);
        // The scan starts at index 2 so that only language entries count, not auto or the
        // separator.
        const bool disabled = std::any_of(menu.begin() + 2, menu.end(), [](const MenuEntry &e) { return !e.enabled; });
        QCOMPARE(disabled, someDisabled);
    }

    // A stored language the provider cannot take stays marked, though greyed out.
    void unsupportedCurrentLanguageStaysMarked()
    {
        // cy is stored while grok cannot take it: the entry must still be found, checked and
        // disabled.
        const QList<MenuEntry> menu = SettingsMenus::languageMenu(QStringLiteral("cy"), STTProvider::grok);
        const auto welsh = std::find_if(menu.begin(), menu.end(), [](const MenuEntry &e) { return e.value == "cy"; });
        QVERIFY(welsh != menu.end());
        QVERIFY(welsh->checked);
        QVERIFY(!welsh->enabled);
    }

    void microphoneMenu_data()
    {
        // Both devices share one label and differ in the second field, which is the value the menu
        // checks, so matching cannot be by label.
        const QList<AudioInputDevice> two{{1, "usb-mic", "Desk mic"}, {2, "headset", "Desk mic"}};
        QTest::addColumn<QList<AudioInputDevice>>("devices");
        QTest::addColumn<std::optional<QString>>("pinned");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QStringList>("checked");
        QTest::addColumn<QString>("label");
        // Unpinned, the System Default entry is the checked one, and its value is an empty string.
        QTest::newRow("nothing pinned") << two << std::optional<QString>() << QStringList{"System Default", "Desk mic", "Desk mic"}
                                        << QStringList{""} << "System Default";
        QTest::newRow("pinned and connected")
            << two << std::optional<QString>("headset") << QStringList{"System Default", "Desk mic", "Desk mic"}
            << QStringList{"headset"} << "Desk mic";
        // A pinned value absent from the list is appended last as its own text plus " — not
        // connected", and it is both checked and the row label.
        QTest::newRow("pinned, unplugged")
            << two << std::optional<QString>("gone") << QStringList{"System Default", "Desk mic", "Desk mic", "gone — not connected"}
            << QStringList{"gone"} << "gone — not connected";
        // With no devices, only System Default remains, still checked.
        QTest::newRow("no devices") << QList<AudioInputDevice>{} << std::optional<QString>() << QStringList{"System Default"}
                                    << QStringList{""} << "System Default";
    }
    void microphoneMenu()
    {
        QFETCH(QList<AudioInputDevice>, devices);
        QFETCH(std::optional<QString>, pinned);
        QFETCH(QStringList, labels);
        QFETCH(QStringList, checked);
        QFETCH(QString, label);
        const QList<MenuEntry> menu = SettingsMenus::microphoneMenu(devices, pinned);
        QStringList shown;
        for (const MenuEntry &entry : menu)
            shown << entry.label;
        QCOMPARE(shown, labels);
        QCOMPARE(checkedValues(menu), checked);
        // The row label matches the label of the checked entry in every case.
        QCOMPARE(microphoneLabel(devices, pinned), label);
    }

    void notesClamp_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("expectedCursor");
        // The limit is 1000 characters; exactly 1000 passes unchanged.
        const QString thousand = repeated("a", 1000);
        QTest::newRow("short stays") << "Groq" << 2 << "Groq" << 2;
        QTest::newRow("exactly the limit stays") << thousand << 500 << thousand << 500;
        // A paste of 1200 with the cursor at the end is cut to 1000, and the cursor moves back to
        // the new end.
        QTest::newRow("pasted past the limit") << repeated("b", 1200) << 1200 << repeated("b", 1000) << 1000;
        // A cut drops text from the end, so a cursor before the cut point keeps its position.
        QTest::newRow("typed in the middle keeps the cursor") << thousand + "z" << 10 << thousand << 10;
        // 999 letters plus the pair make 1000 code points in 1001 UTF-16 units; the pair is kept
        // and only the tail goes, showing the count is by code point.
        QTest::newRow("pair at the limit stays whole")
            << repeated("a", 999) + emoji + "tail" << 3 << repeated("a", 999) + emoji << 3;
        // 1001 pairs make 2002 units; cutting to 1000 code points leaves 2000 units and moves the
        // cursor from 2002 to 2000.
        QTest::newRow("pairs count once each") << repeated(emoji, 1001) << 2002 << repeated(emoji, 1000) << 2000;
        // Each e plus combining accent is two code points, so 501 of them (1002) are cut to 500
        // (1000).
        QTest::newRow("combining marks count each")
            << repeated(QStringLiteral("e\u0301"), 501) << 0 << repeated(QStringLiteral("e\u0301"), 500) << 0;
        QTest::newRow("empty") << "" << 0 << "" << 0;
    }
    void notesClamp()
    {
        QFETCH(QString, text);
        QFETCH(int, cursor);
        QFETCH(QString, expected);
        QFETCH(int, expectedCursor);
        const ClampedText clamped = clampNotes(text, cursor);
        QCOMPARE(clamped.text, expected);
        QCOMPARE(clamped.cursor, expectedCursor);
        // Invariant for every row: the result never ends in a lone high surrogate.
        QVERIFY(clamped.text.isEmpty() || !clamped.text.back().isHighSurrogate());
    }

    void versionText_data()
    {
        QTest::addColumn<std::optional<QVariantMap>>("info");
        QTest::addColumn<QString>("expected");
        // A missing, empty or non-string part is shown as "?"; both parts present give "version
        // (build)".
        QTest::newRow("both") << std::optional<QVariantMap>({{"version", "1.4.0"}, {"build", "88"}}) << "1.4.0 (88)";
        QTest::newRow("no build number") << std::optional<QVariantMap>({{"version", "1.4.0"}}) << "1.4.0 (?)";
        QTest::newRow("empty build number") << std::optional<QVariantMap>({{"version", "1.4.0"}, {"build", ""}})
                                            << "1.4.0 (?)";
        // Non-string values are not converted to text; each part becomes "?".
        QTest::newRow("not strings") << std::optional<QVariantMap>({{"version", 3}, {"build", true}}) << "? (?)";
        QTest::newRow("nothing") << std::optional<QVariantMap>() << "? (?)";
    }
    void versionText()
    {
        QFETCH(std::optional<QVariantMap>, info);
        QFETCH(QString, expected);
        QCOMPARE(AppVersion::versionString(info), expected);
        // The running test build's own current() must contain no "?" placeholder.
        QVERIFY(!AppVersion::current().contains(u'?'));
    }

    void permissionCopyListsTheThreeInOrder()
    {
        // Three rows in the same order as the permission watch's rows: microphone, input
        // monitoring, accessibility.
        const QList<PermissionCopyRow> &rows = permissionCopy();
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0].pane, PrivacyPane::microphone);
        QCOMPARE(rows[1].title, QStringLiteral("Input Monitoring"));
        QCOMPARE(rows[2].pane, PrivacyPane::accessibility);
    }
};

// No GUI is needed, since every case calls plain functions.
QTEST_GUILESS_MAIN(SettingsMenusTest)
#include "SettingsMenusTest.moc"
