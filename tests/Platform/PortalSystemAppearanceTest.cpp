// The desktop appearance read from a portal the test serves on the session bus under a name of
// its own: the colour scheme and the animation switch at start, their later changes, an old
// portal with only Read, and the palette when the portal has no preference or is missing. Runs
// under scripts/desktop-session (session D-Bus) and fails without it.

#include "Platform/Linux/PortalSystemAppearance.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QPalette>
#include <QSignalSpy>
#include <QTest>

using namespace murvane;

namespace {

const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");

// The portal's own connection: calls to a service on the caller's connection never reach the bus,
// so their replies would not name the portal's unique name the way a real portal's do.
QDBusConnection portalConnection()
{
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("portal"));
}

// The portal's Settings interface over a table the test fills.
class FakePortalSettings : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    QHash<QString, QVariant> values; // "group key" → value
    bool hasReadOne = true;

public slots:
    QDBusVariant ReadOne(const QString &group, const QString &key)
    {
        if (!hasReadOne) {
            sendErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), QStringLiteral("no ReadOne"));
            return {};
        }
        return lookUp(group, key);
    }

    // The first version nests the value in one more variant.
    QDBusVariant Read(const QString &group, const QString &key)
    {
        const QDBusVariant value = lookUp(group, key);
        return QDBusVariant(QVariant::fromValue(value));
    }

private:
    QDBusVariant lookUp(const QString &group, const QString &key)
    {
        const auto found = values.constFind(group + u' ' + key);
        if (found == values.constEnd()) {
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("no such setting"));
            return {};
        }
        return QDBusVariant(*found);
    }
};

void announce(const QDBusConnection &connection, const QString &group, const QString &key, const QVariant &value)
{
    QDBusMessage signal = QDBusMessage::createSignal(portalPath, settingsInterface, QStringLiteral("SettingChanged"));
    signal << group << key << QVariant::fromValue(QDBusVariant(value));
    QVERIFY(connection.send(signal));
}

QPalette paletteWithWindow(const QColor &window)
{
    QPalette palette = QGuiApplication::palette();
    palette.setColor(QPalette::Window, window);
    return palette;
}

} // namespace

class PortalSystemAppearanceTest : public QObject {
    Q_OBJECT

    FakePortalSettings m_portal;
    QString m_service;
    QPalette m_originalPalette;

private slots:
    void initTestCase()
    {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "needs a D-Bus session bus (scripts/desktop-session)");
        QDBusConnection bus = portalConnection();
        QVERIFY(bus.isConnected());
        m_service = QStringLiteral("org.murvane.test.Portal%1").arg(QCoreApplication::applicationPid());
        QVERIFY(bus.registerObject(portalPath, &m_portal, QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService(m_service));
        m_originalPalette = QGuiApplication::palette();
    }

    void init()
    {
        m_portal.values.clear();
        m_portal.hasReadOne = true;
        QGuiApplication::setPalette(paletteWithWindow(Qt::white));
    }

    void cleanupTestCase() { QGuiApplication::setPalette(m_originalPalette); }

    void colourSchemeAtStartAndItsChanges()
    {
        m_portal.values[QStringLiteral("org.freedesktop.appearance color-scheme")] = 1u;
        PortalSystemAppearance appearance(QDBusConnection::sessionBus(), m_service);
        QTRY_VERIFY(appearance.prefersDark());

        QSignalSpy changes(&appearance, &SystemAppearance::prefersDarkChanged);
        announce(portalConnection(), QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 2u);
        QTRY_COMPARE(changes.count(), 1);
        QVERIFY(!appearance.prefersDark());

        // No preference: the palette decides, and follows the palette from then on.
        QGuiApplication::setPalette(paletteWithWindow(QColor(0x20, 0x20, 0x24)));
        QVERIFY(!appearance.prefersDark());
        announce(portalConnection(), QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 0u);
        QTRY_VERIFY(appearance.prefersDark());
        QGuiApplication::setPalette(paletteWithWindow(QColor(0xF0, 0xF0, 0xF0)));
        QTRY_VERIFY(!appearance.prefersDark());
    }

    void animationSwitches_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("reduceMotion");
        QTest::newRow("GNOME animations off") << "org.gnome.desktop.interface enable-animations" << QVariant(false) << true;
        QTest::newRow("GNOME animations on") << "org.gnome.desktop.interface enable-animations" << QVariant(true) << false;
        QTest::newRow("KDE factor 0") << "org.kde.kdeglobals.KDE AnimationDurationFactor" << QVariant(0.0) << true;
        QTest::newRow("KDE factor 1") << "org.kde.kdeglobals.KDE AnimationDurationFactor" << QVariant(1.0) << false;
    }

    void animationSwitches()
    {
        QFETCH(QString, setting);
        QFETCH(QVariant, value);
        QFETCH(bool, reduceMotion);
        m_portal.values[setting] = value;
        // A marker read after the animation setting: once it has arrived, so has the setting.
        m_portal.values[QStringLiteral("org.freedesktop.appearance color-scheme")] = 1u;
        PortalSystemAppearance appearance(QDBusConnection::sessionBus(), m_service);
        QTRY_VERIFY(appearance.prefersDark());
        QTRY_COMPARE(appearance.reduceMotion(), reduceMotion);
        QTest::qWait(50);
        QCOMPARE(appearance.reduceMotion(), reduceMotion);
    }

    void portalWithoutReadOne()
    {
        m_portal.hasReadOne = false;
        m_portal.values[QStringLiteral("org.freedesktop.appearance color-scheme")] = 1u;
        m_portal.values[QStringLiteral("org.gnome.desktop.interface enable-animations")] = false;
        PortalSystemAppearance appearance(QDBusConnection::sessionBus(), m_service);
        QTRY_VERIFY(appearance.prefersDark());
        QTRY_VERIFY(appearance.reduceMotion());
    }

    // Only the portal that answered may change the appearance.
    void announcementsFromOthersIgnored()
    {
        m_portal.values[QStringLiteral("org.freedesktop.appearance color-scheme")] = 2u;
        m_portal.values[QStringLiteral("org.gnome.desktop.interface enable-animations")] = true;
        PortalSystemAppearance appearance(QDBusConnection::sessionBus(), m_service);
        QSignalSpy answered(&appearance, &SystemAppearance::prefersDarkChanged);
        QTest::qWait(200);
        QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("other"));
        QVERIFY(other.isConnected());
        announce(other, QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 1u);
        announce(other, QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"), false);
        QTest::qWait(200);
        QVERIFY(!appearance.prefersDark());
        QVERIFY(!appearance.reduceMotion());
        QCOMPARE(answered.count(), 0);
        QDBusConnection::disconnectFromBus(QStringLiteral("other"));
    }

    // A portal that comes back under a new unique name is read again and heard from.
    void restartedPortalReadAgain()
    {
        m_portal.values[QStringLiteral("org.freedesktop.appearance color-scheme")] = 2u;
        PortalSystemAppearance appearance(QDBusConnection::sessionBus(), m_service);
        QTest::qWait(200);
        QVERIFY(!appearance.prefersDark());

        QDBusConnection restarted = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("restarted"));
        QVERIFY(restarted.registerObject(portalPath, &m_portal, QDBusConnection::ExportAllSlots));
        m_portal.values[QStringLiteral("org.freedesktop.appearance color-scheme")] = 1u;
        QVERIFY(portalConnection().unregisterService(m_service));
        QVERIFY(restarted.registerService(m_service));
        QTRY_VERIFY(appearance.prefersDark());
        announce(restarted, QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 2u);
        QTRY_VERIFY(!appearance.prefersDark());

        QVERIFY(restarted.unregisterService(m_service));
        QDBusConnection::disconnectFromBus(QStringLiteral("restarted"));
        QVERIFY(portalConnection().registerService(m_service));
    }

    // Garbled values read as no preference; nothing fails.
    void unexpectedValueTypes()
    {
        m_portal.values[QStringLiteral("org.freedesktop.appearance color-scheme")] = QStringLiteral("dark");
        m_portal.values[QStringLiteral("org.gnome.desktop.interface enable-animations")] = QStringLiteral("no");
        QGuiApplication::setPalette(paletteWithWindow(QColor(0x10, 0x10, 0x10)));
        PortalSystemAppearance appearance(QDBusConnection::sessionBus(), m_service);
        QVERIFY(appearance.prefersDark()); // the palette, from the start
        QTest::qWait(200);
        QVERIFY(appearance.prefersDark());
        QVERIFY(!appearance.reduceMotion());
    }

    void noPortalLeavesThePalette()
    {
        QGuiApplication::setPalette(paletteWithWindow(QColor(0x10, 0x10, 0x10)));
        PortalSystemAppearance appearance(QDBusConnection::sessionBus(), QStringLiteral("org.murvane.test.NobodyHere"));
        QTest::qWait(200);
        QVERIFY(appearance.prefersDark());
        QVERIFY(!appearance.reduceMotion());
    }
};

QTEST_MAIN(PortalSystemAppearanceTest)
#include "PortalSystemAppearanceTest.moc"
