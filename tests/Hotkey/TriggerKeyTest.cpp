/*
 * Checks the value types behind the dictation-key setting, each as a pure function with no monitor
 * or event loop. TriggerKey is encoded as single-keyed compact JSON, decoded from valid and
 * invalid input, compared and described. Enum raw values are parsed exactly. The resolve table
 * maps mode, input and recording state to an action. The function-key catalogue and its labels are
 * checked, along with translation between Linux input codes and stored codes and the settings
 * option mapping.
 */
#include "Hotkey/FunctionKeyCatalog.h"
#include "Platform/KeyEvent.h"
#include "Hotkey/LinuxKeyCodes.h"
#include "Settings/TriggerKey.h"
#include "Hotkey/TriggerResolution.h"
#include "Settings/TriggerKeyOption.h"

#include <QSet>
#include <QTest>

#include <linux/input-event-codes.h>

using namespace murvane;

// These declarations are needed so these four types can serve as QTest data columns.
Q_DECLARE_METATYPE(murvane::TriggerKey)
Q_DECLARE_METATYPE(murvane::TriggerMode)
Q_DECLARE_METATYPE(murvane::TriggerInput)
Q_DECLARE_METATYPE(murvane::TriggerAction)

class TriggerKeyTest : public QObject {
    Q_OBJECT

private slots:
    // Each key is one object member named after its case, with an object payload that holds a
    // keyCode only for function keys.
    void encodesCompactKeyedJson_data()
    {
        QTest::addColumn<TriggerKey>("key");
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("left Option") << TriggerKey::leftOption() << QByteArray(R"({"leftOption":{}})");
        QTest::newRow("right Option") << TriggerKey::rightOption() << QByteArray(R"({"rightOption":{}})");
        QTest::newRow("Fn") << TriggerKey::fnGlobe() << QByteArray(R"({"fnGlobe":{}})");
        QTest::newRow("F5") << TriggerKey::functionKey(96) << QByteArray(R"({"functionKey":{"keyCode":96}})");
    }

    // Both directions are checked: the exact bytes on encode, and an equal key on decode.
    void encodesCompactKeyedJson()
    {
        QFETCH(TriggerKey, key);
        QFETCH(QByteArray, json);
        QCOMPARE(key.toJson(), json);
        const auto decoded = TriggerKey::fromJson(json);
        QVERIFY(decoded.hasValue());
        QCOMPARE(decoded.value(), key);
    }

    void decodes_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("expected"); // re-encoded key, or the error text
        // Unknown members are accepted and dropped, so the re-encoded text lacks "shift".
        QTest::newRow("extra unknown member") << QByteArray(R"({"leftOption":{},"shift":true})") << true
                                              << R"({"leftOption":{}})";
        // 9007199254740993 is 2^53 + 1, which a double cannot hold, so this row passes only if
        // keyCode is read as an exact integer.
        QTest::newRow("large key code") << QByteArray(R"({"functionKey":{"keyCode":9007199254740993}})") << true
                                        << R"({"functionKey":{"keyCode":9007199254740993}})";
        QTest::newRow("empty object") << QByteArray("{}") << false << "Invalid number of keys found, expected one.";
        QTest::newRow("two cases") << QByteArray(R"({"leftOption":{},"rightOption":{}})") << false
                                   << "Invalid number of keys found, expected one.";
        // An empty expected value means only the failure is checked, not its message.
        QTest::newRow("no keyCode") << QByteArray(R"({"functionKey":{}})") << false << "";
        QTest::newRow("fractional keyCode") << QByteArray(R"({"functionKey":{"keyCode":9.5}})") << false << "";
        QTest::newRow("keyCode as text") << QByteArray(R"({"functionKey":{"keyCode":"96"}})") << false << "";
        QTest::newRow("payload not an object") << QByteArray(R"({"leftOption":true})") << false << "";
        QTest::newRow("not JSON") << QByteArray("left") << false << "";
        QTest::newRow("array") << QByteArray(R"([{"leftOption":{}}])") << false << "";
    }

    void decodes()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, ok);
        QFETCH(QString, expected);
        const auto decoded = TriggerKey::fromJson(json);
        QCOMPARE(decoded.hasValue(), ok);
        // On success the key is re-encoded and compared as text, so the decoded value is checked
        // as it would be stored.
        if (ok)
            QCOMPARE(QString::fromUtf8(decoded.value().toJson()), expected);
        else if (!expected.isEmpty())
            QCOMPARE(decoded.error(), expected);
    }

    void equalityLooksAtKeyCodeOnlyForFunctionKeys()
    {
        QVERIFY(TriggerKey::functionKey(96) != TriggerKey::functionKey(97));
        QVERIFY(TriggerKey::leftOption() != TriggerKey::rightOption());
        // Two functionKey values differ only by their key code.
        QVERIFY(TriggerKey::fnGlobe() == TriggerKey::fnGlobe());
    }

    // Raw values must match letter for letter, so capitalised forms are rejected. allCases must
    // return the cases in exactly this order.
    void rawValuesAreExact()
    {
        QCOMPARE(fromRawValue<TriggerMode>(u"hold"), std::optional(TriggerMode::holdToTalk));
        QCOMPARE(fromRawValue<TriggerMode>(u"Hold"), std::nullopt);
        QCOMPARE(fromRawValue<TriggerKeyOption>(u"custom"), std::optional(TriggerKeyOption::custom));
        QCOMPARE(fromRawValue<TriggerKeyOption>(u"Custom"), std::nullopt);
        QCOMPARE(allCases<TriggerKeyOption>(),
                 (std::array{TriggerKeyOption::fn, TriggerKeyOption::rightOption, TriggerKeyOption::leftOption,
                             TriggerKeyOption::custom}));
    }

    // Each row gives the action for one mode and input, first while idle and then while recording.
    void resolveTable_data()
    {
        QTest::addColumn<TriggerMode>("mode");
        QTest::addColumn<TriggerInput>("input");
        QTest::addColumn<TriggerAction>("idle");
        QTest::addColumn<TriggerAction>("recording");
        using I = TriggerInput;
        using A = TriggerAction;
        QTest::newRow("hold escape") << TriggerMode::holdToTalk << I::escape << A::nothing << A::cancel;
        // A hold press while already recording does nothing, which is why repeats and second
        // presses cannot restart a take.
        QTest::newRow("hold press") << TriggerMode::holdToTalk << I::press << A::start << A::nothing;
        QTest::newRow("hold release") << TriggerMode::holdToTalk << I::release << A::nothing << A::stop;
        QTest::newRow("toggle escape") << TriggerMode::tapToggle << I::escape << A::nothing << A::cancel;
        // In toggle mode the press does all the work, and the release is ignored in both states.
        QTest::newRow("toggle press") << TriggerMode::tapToggle << I::press << A::start << A::stop;
        QTest::newRow("toggle release") << TriggerMode::tapToggle << I::release << A::nothing << A::nothing;
    }

    void resolveTable()
    {
        QFETCH(TriggerMode, mode);
        QFETCH(TriggerInput, input);
        QFETCH(TriggerAction, idle);
        QFETCH(TriggerAction, recording);
        QCOMPARE(resolve(mode, input, false), idle);
        QCOMPARE(resolve(mode, input, true), recording);
    }

    void describesKeys()
    {
        QCOMPARE(TriggerKey::leftOption().description(), QStringLiteral("leftOption"));
        QCOMPARE(TriggerKey::fnGlobe().description(), QStringLiteral("fnGlobe"));
        QCOMPARE(TriggerKey::functionKey(96).description(), QStringLiteral("functionKey(keyCode: 96)"));
    }

    // A code outside the catalogue gets no label.
    void functionKeyLabels()
    {
        QCOMPARE(FunctionKeyCatalog::label(96), std::optional<QString>("F5"));
        QCOMPARE(FunctionKeyCatalog::label(122), std::optional<QString>("F1"));
        QCOMPARE(FunctionKeyCatalog::label(80), std::optional<QString>("F19"));
        QCOMPARE(FunctionKeyCatalog::label(53), std::nullopt);
        QCOMPARE(FunctionKeyCatalog::label(121), std::nullopt);
        QCOMPARE(FunctionKeyCatalog::all.size(), std::size_t(19));
        // Ties each catalogue position to its label, so the entries must run from F1 to F19 in
        // order.
        for (std::size_t i = 0; i < FunctionKeyCatalog::all.size(); ++i)
            QCOMPARE(FunctionKeyCatalog::label(FunctionKeyCatalog::all[i].keyCode), QStringLiteral("F%1").arg(i + 1));
    }

    // Every key a user can choose must reach the monitor as the same code it is stored under, and
    // no other key may be mistaken for one of them.
    void linuxKeyCodesRoundTrip()
    {
        // Every code a user can choose must translate to a Linux code and back to itself.
        QSet<int> linuxCodes;
        QList<std::int64_t> stored{KeyCode::escape, KeyCode::leftOption, KeyCode::rightOption, KeyCode::fnGlobe};
        for (const auto &row : FunctionKeyCatalog::all)
            stored << row.keyCode;
        for (const std::int64_t code : stored) {
            const auto input = LinuxKeyCodes::fromKeyCode(code);
            QVERIFY2(input.has_value(), qPrintable(QString::number(code)));
            QCOMPARE(LinuxKeyCodes::toKeyCode(*input), code);
            linuxCodes << *input;
        }
        // An equal count proves that no two stored codes share one Linux code.
        QCOMPARE(linuxCodes.size(), stored.size());
        // Stored F5 (96) differs from Linux KEY_F5, so each translation must be applied on the
        // correct side.
        QCOMPARE(LinuxKeyCodes::fromKeyCode(96), std::optional(KEY_F5));
        QCOMPARE(LinuxKeyCodes::fromKeyCode(80), std::optional(KEY_F19));
        QCOMPARE(LinuxKeyCodes::fromKeyCode(KeyCode::rightOption), std::optional(KEY_RIGHTALT));
        QCOMPARE(LinuxKeyCodes::fromKeyCode(121), std::nullopt);

        // KEY_F5 is 63, the stored code of Fn: untranslated codes must never leak through.
        for (int input = 0; input <= KEY_MAX; ++input) {
            const std::int64_t code = LinuxKeyCodes::toKeyCode(input);
            if (!linuxCodes.contains(input) && !KeyCode::isModifier(code))
                QVERIFY2(code >= LinuxKeyCodes::unmappedBase, qPrintable(QString::number(input)));
        }
    }

    // The custom code is used only for the custom option; fn ignores the 96 it is given.
    void optionMapsToKeyAndBack()
    {
        QCOMPARE(triggerKey(TriggerKeyOption::fn, 96), TriggerKey::fnGlobe());
        QCOMPARE(triggerKey(TriggerKeyOption::custom, 111), TriggerKey::functionKey(111));
        QCOMPARE(triggerKeySelection(TriggerKey::functionKey(111)),
                 (TriggerKeySelection{TriggerKeyOption::custom, 111}));
        // A non-custom key comes back with 96 in its code field.
        QCOMPARE(triggerKeySelection(TriggerKey::rightOption()),
                 (TriggerKeySelection{TriggerKeyOption::rightOption, 96}));
    }
};

QTEST_GUILESS_MAIN(TriggerKeyTest)
#include "TriggerKeyTest.moc"
