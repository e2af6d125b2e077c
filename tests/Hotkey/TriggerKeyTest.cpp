#include "Hotkey/TriggerKey.h"
#include "Hotkey/TriggerMode.h"
#include "Settings/TriggerKeyOption.h"

#include <QTest>

using namespace murvane;

Q_DECLARE_METATYPE(murvane::TriggerKey)

class TriggerKeyTest : public QObject {
    Q_OBJECT

private slots:
    void encodesCompactKeyedJson_data()
    {
        QTest::addColumn<TriggerKey>("key");
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("left Option") << TriggerKey::leftOption() << QByteArray(R"({"leftOption":{}})");
        QTest::newRow("right Option") << TriggerKey::rightOption() << QByteArray(R"({"rightOption":{}})");
        QTest::newRow("Fn") << TriggerKey::fnGlobe() << QByteArray(R"({"fnGlobe":{}})");
        QTest::newRow("F5") << TriggerKey::functionKey(96) << QByteArray(R"({"functionKey":{"keyCode":96}})");
    }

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
        QTest::newRow("extra unknown member") << QByteArray(R"({"leftOption":{},"shift":true})") << true
                                              << R"({"leftOption":{}})";
        QTest::newRow("large key code") << QByteArray(R"({"functionKey":{"keyCode":9007199254740993}})") << true
                                        << R"({"functionKey":{"keyCode":9007199254740993}})";
        QTest::newRow("empty object") << QByteArray("{}") << false << "Invalid number of keys found, expected one.";
        QTest::newRow("two cases") << QByteArray(R"({"leftOption":{},"rightOption":{}})") << false
                                   << "Invalid number of keys found, expected one.";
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
        if (ok)
            QCOMPARE(QString::fromUtf8(decoded.value().toJson()), expected);
        else if (!expected.isEmpty())
            QCOMPARE(decoded.error(), expected);
    }

    void equalityLooksAtKeyCodeOnlyForFunctionKeys()
    {
        QVERIFY(TriggerKey::functionKey(96) != TriggerKey::functionKey(97));
        QVERIFY(TriggerKey::leftOption() != TriggerKey::rightOption());
        QVERIFY(TriggerKey::fnGlobe() == TriggerKey::fnGlobe());
    }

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

    void optionMapsToKeyAndBack()
    {
        QCOMPARE(triggerKey(TriggerKeyOption::fn, 96), TriggerKey::fnGlobe());
        QCOMPARE(triggerKey(TriggerKeyOption::custom, 111), TriggerKey::functionKey(111));
        QCOMPARE(triggerKeySelection(TriggerKey::functionKey(111)),
                 (TriggerKeySelection{TriggerKeyOption::custom, 111}));
        QCOMPARE(triggerKeySelection(TriggerKey::rightOption()),
                 (TriggerKeySelection{TriggerKeyOption::rightOption, 96}));
    }
};

QTEST_GUILESS_MAIN(TriggerKeyTest)
#include "TriggerKeyTest.moc"
