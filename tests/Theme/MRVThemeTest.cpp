// The theme's colours: hex texts, the dark/light pairs by name, the tones, the appearance switch,
// and the capsule the chips take their clicks on.

#include "Theme/CapsuleHitShape.h"
#include "Theme/HexColor.h"
#include "Theme/MRVHeroColors.h"
#include "Theme/MRVTheme.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

#include <memory>

using namespace murvane;

// Registering HeroTone lets it serve as a data column type and be read back with QFETCH in
// heroTones.
Q_DECLARE_METATYPE(murvane::HeroTone)

class MRVThemeTest : public QObject {
    Q_OBJECT

private slots:
    void hexTexts_data()
    {
        QTest::addColumn<QString>("hex");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("six digits") << "1A1A1F" << QColor(0x1A, 0x1A, 0x1F);
        QTest::newRow("lower case") << "c9b7ff" << QColor(0xC9, 0xB7, 0xFF);
        QTest::newRow("leading blanks skipped") << " \t\n7CE8C4" << QColor(0x7C, 0xE8, 0xC4);
        QTest::newRow("0x prefix") << "0x2FBF8E" << QColor(0x2F, 0xBF, 0x8E);
        // Parsing stops at the first Z, leaving 0xFF. That value falls in the low byte, which is
        // blue.
        QTest::newRow("stops at a non-digit") << "FFZZZZ" << QColor(0, 0, 0xFF);
        // "FF00" reads as 0x00FF00, so only green is set.
        QTest::newRow("short text is the low bits") << "FF00" << QColor(0, 0xFF, 0);
        // 0x12345678 keeps its low 24 bits, 0x345678. The high byte 0x12 does not become the
        // alpha, as hexTexts checks.
        QTest::newRow("bits above blue-green-red ignored") << "12345678" << QColor(0x34, 0x56, 0x78);
        // Nine digits overflow 32 bits, and the value reads as all ones, which gives white.
        QTest::newRow("too large for 32 bits reads as all ones") << "123456789" << QColor(0xFF, 0xFF, 0xFF);
        // The # stops parsing before any digit, so the value is zero, which is black.
        QTest::newRow("hash sign is not a digit") << "#1A1A1F" << QColor(Qt::black);
        QTest::newRow("empty") << "" << QColor(Qt::black);
        QTest::newRow("only blanks") << "   " << QColor(Qt::black);
        QTest::newRow("0x without digits") << "0xZZ" << QColor(Qt::black);
    }

    void hexTexts()
    {
        QFETCH(QString, hex);
        QFETCH(QColor, expected);
        const QColor color = colorFromHex(hex);
        QCOMPARE(color, expected);
        // Every row has to come out opaque, including "12345678", whose high byte is not zero.
        QCOMPARE(color.alpha(), 255);
    }

    // What QML reads, by the property's name, in each appearance.
    void namedColours_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("dark");
        QTest::addColumn<QString>("light");
        QTest::newRow("canvas") << "canvas" << "121216" << "F7F7F9";
        QTest::newRow("card") << "card" << "1B1B21" << "FFFFFF";
        QTest::newRow("line") << "line" << "2A2A32" << "E7E7EC";
        QTest::newRow("ink") << "ink" << "F1F0F5" << "1A1A1F";
        QTest::newRow("muted") << "muted" << "9A99A8" << "767583";
        QTest::newRow("ctaInk") << "ctaInk" << "121216" << "FFFFFF";
        QTest::newRow("pillBg") << "pillBg" << "24242C" << "EEEEF2";
        QTest::newRow("good") << "good" << "3BD48F" << "12A66B";
        QTest::newRow("bad") << "bad" << "F06B6B" << "C63A3A";
        QTest::newRow("sidebarCard") << "sidebarCard" << "1F1F26" << "F7F7F9";
    }

    void namedColours()
    {
        QFETCH(QString, name);
        QFETCH(QString, dark);
        QFETCH(QString, light);
        MRVTheme theme;
        // The property is read by name through the meta-object, the same way a QML binding reads
        // it.
        const QByteArray property = name.toUtf8();
        // A new theme starts light: the first comparison is made before any call to setDark.
        QCOMPARE(theme.property(property).value<QColor>(), colorFromHex(light));
        theme.setDark(true);
        QCOMPARE(theme.property(property).value<QColor>(), colorFromHex(dark));
        theme.setDark(false);
        QCOMPARE(theme.property(property).value<QColor>(), colorFromHex(light));
    }

    void fixedColoursIgnoreTheAppearance()
    {
        MRVTheme theme;
        for (const bool dark : {false, true}) {
            theme.setDark(dark);
            QCOMPARE(theme.knob(), QColor(Qt::white));
            // heroBloom is white at 0.28 alpha in both appearances.
            QCOMPARE(theme.heroBloom(), QColor::fromRgbF(1, 1, 1, 0.28f));
        }
    }

    // The shell sets the appearance; bindings hear of a real change only.
    void appearanceChangesNotifyOnce()
    {
        MRVTheme theme;
        QSignalSpy changes(&theme, &MRVTheme::darkChanged);
        // The default is already light, so setDark(false) emits nothing. Of the two setDark(true)
        // calls, only the first emits.
        theme.setDark(false);
        QCOMPARE(changes.count(), 0);
        theme.setDark(true);
        theme.setDark(true);
        QCOMPARE(changes.count(), 1);

        QSignalSpy motion(&theme, &MRVTheme::reduceMotionChanged);
        theme.setReduceMotion(true);
        theme.setReduceMotion(true);
        QCOMPARE(motion.count(), 1);
    }

    void heroTones_data()
    {
        QTest::addColumn<HeroTone>("tone");
        QTest::addColumn<QStringList>("dark");  // fill, ink
        QTest::addColumn<QStringList>("light"); // fill, ink
        // Each list is fill then ink, for dark and then for light.
        QTest::newRow("ready") << HeroTone::ready << QStringList{"2FBF8E", "06231A"} << QStringList{"7CE8C4", "0B2E22"};
        QTest::newRow("listening") << HeroTone::listening << QStringList{"E0B24E", "241A00"}
                                   << QStringList{"FFD36A", "3A2A00"};
        QTest::newRow("transcribing") << HeroTone::transcribing << QStringList{"9D86E8", "15103A"}
                                      << QStringList{"C9B7FF", "241A4D"};
        QTest::newRow("paused") << HeroTone::paused << QStringList{"33333B", "C9C8D2"} << QStringList{"DCDCE2", "33323B"};
    }

    // A pair handed out earlier follows a later switch of the appearance.
    void heroTones()
    {
        QFETCH(HeroTone, tone);
        QFETCH(QStringList, dark);
        QFETCH(QStringList, light);
        MRVTheme theme;
        // The test takes ownership of the object hero() returns.
        std::unique_ptr<MRVHeroColors> colors(theme.hero(tone));
        QCOMPARE(colors->fill(), colorFromHex(light[0]));
        QCOMPARE(colors->ink(), colorFromHex(light[1]));
        // Switching to dark emits colorsChanged once. The same object then reports the dark pair.
        QSignalSpy changes(colors.get(), &MRVHeroColors::colorsChanged);
        theme.setDark(true);
        QCOMPARE(changes.count(), 1);
        QCOMPARE(colors->fill(), colorFromHex(dark[0]));
        QCOMPARE(colors->ink(), colorFromHex(dark[1]));
    }

    // The chips (the streak, Pause/Resume) read on every tone, light and dark: ink on chip at
    // least 4.5:1.
    void heroChipsRead()
    {
        // This is the relative luminance rule: each sRGB channel is linearised and then weighted
        // 0.2126, 0.7152 and 0.0722. For white ink on a black chip the ratio is (1 + 0.05) / (0 +
        // 0.05) = 21.
        const auto luminance = [](const QColor &color) {
            const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
            return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
        };
        MRVTheme theme;
        for (const bool dark : {false, true}) {
            theme.setDark(dark);
            for (const HeroTone tone : {HeroTone::ready, HeroTone::listening, HeroTone::transcribing, HeroTone::paused}) {
                std::unique_ptr<MRVHeroColors> colors(theme.hero(tone));
                // The chip is checked to be opaque so that its own colour, not one blended with
                // what lies behind it, is what the contrast is measured against.
                QCOMPARE(colors->chip().alphaF(), 1.0f);
                const double ink = luminance(colors->ink()), chip = luminance(colors->chip());
                // The ratio puts the lighter colour over the darker one, so it is at least 1
                // whichever of ink or chip is lighter.
                const double ratio = (std::max(ink, chip) + 0.05) / (std::min(ink, chip) + 0.05);
                QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("tone %1, dark %2: %3:1").arg(int(tone)).arg(dark).arg(ratio)));
            }
        }
    }

    void heroColoursOutliveTheirTheme()
    {
        auto theme = std::make_unique<MRVTheme>();
        theme->setDark(true);
        std::unique_ptr<MRVHeroColors> colors(theme->hero(HeroTone::ready));
        theme.reset();
        // The colours are read after their theme has been destroyed. The fill expected then is
        // 7CE8C4, the ready fill listed for the light appearance in heroTones_data, although the
        // theme was set dark.
        QCOMPARE(colors->fill(), colorFromHex(u"7CE8C4"));
    }

    // Sizes in logical pixels, halves included, become the point size that draws them exactly.
    void fontSizesAreLogicalPixels()
    {
        MRVTheme theme;
        for (const qreal pixels : {11.0, 11.5, 12.5, 19.0}) {
            QFont font;
            // points() turns logical pixels into a point size. At 96 dpi, for example, 12.5 pixels
            // is 12.5 × 72 / 96 = 9.375 points; the check converts back and allows 0.01 pixel of
            // error.
            font.setPointSizeF(theme.points(pixels));
            const qreal dpi = QGuiApplication::primaryScreen()->logicalDotsPerInchY();
            QVERIFY(qAbs(font.pointSizeF() * dpi / 72.0 - pixels) < 0.01);
        }
    }

    void capsuleHits_data()
    {
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<bool>("hit");
        // Each end of the chip is a half circle of radius 12 centred at (12, 12) or (68, 12). (4,
        // 12) lies 8 from the left centre, so it is a hit. (1, 1) lies about 15.6 away, so it is a
        // miss.
        const QSizeF chip(80, 24); // radius 12
        QTest::newRow("centre") << chip << QPointF(40, 12) << true;
        QTest::newRow("beside the text, inside the rounded end") << chip << QPointF(4, 12) << true;
        QTest::newRow("top-left corner outside the end") << chip << QPointF(1, 1) << false;
        QTest::newRow("bottom-right corner outside the end") << chip << QPointF(79, 23) << false;
        QTest::newRow("top edge of the straight part") << chip << QPointF(40, 0) << true;
        // An offset of 12 × 0.7071 on both axes puts the point about 11.9998 from the centre, just
        // inside. With 0.72 the distance is about 12.2, just outside.
        QTest::newRow("end cap on its circle") << chip << QPointF(12 - 12 * 0.7071, 12 - 12 * 0.7071) << true;
        QTest::newRow("just past the circle") << chip << QPointF(12 - 12 * 0.72, 12 - 12 * 0.72) << false;
        QTest::newRow("left of the item") << chip << QPointF(-1, 12) << false;
        QTest::newRow("below the item") << chip << QPointF(40, 24.5) << false;
        // The 20 × 60 capsule stands upright with radius 10. (1, 30) lies on its straight side,
        // while (1, 1) lies about 12.7 from the top centre (10, 10).
        QTest::newRow("upright capsule, middle") << QSizeF(20, 60) << QPointF(1, 30) << true;
        QTest::newRow("upright capsule, corner") << QSizeF(20, 60) << QPointF(1, 1) << false;
        QTest::newRow("empty shape") << QSizeF(0, 0) << QPointF(0, 0) << false;
    }

    void capsuleHits()
    {
        QFETCH(QSizeF, size);
        QFETCH(QPointF, point);
        QFETCH(bool, hit);
        CapsuleHitShape shape;
        shape.setWidth(size.width());
        shape.setHeight(size.height());
        QCOMPARE(shape.contains(point), hit);
    }
};

// A GUI application is needed because fontSizesAreLogicalPixels reads the primary screen.
QTEST_MAIN(MRVThemeTest)
#include "MRVThemeTest.moc"
