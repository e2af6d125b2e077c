#include "Hotkey/HotkeyMonitor.h"
#include "Platform/Evdev/EvdevKeySource.h"
#include "testlib/RecordingLogSink.h"
#include "testlib/TempHome.h"

#include "Support/Log.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace murvane;

namespace {

// A keyboard of the kernel's, made through uinput, whose keys the test presses.
class UinputKeyboard {
public:
    explicit UinputKeyboard(const char *name)
    {
        libevdev *device = libevdev_new();
        libevdev_set_name(device, name);
        libevdev_enable_event_type(device, EV_KEY);
        for (const unsigned code : {KEY_ESC, KEY_A, KEY_TAB, KEY_LEFTALT, KEY_F5})
            libevdev_enable_event_code(device, EV_KEY, code, nullptr);
        if (libevdev_uinput_create_from_device(device, LIBEVDEV_UINPUT_OPEN_MANAGED, &m_uinput) != 0)
            m_uinput = nullptr;
        libevdev_free(device);
    }
    ~UinputKeyboard()
    {
        if (m_uinput)
            libevdev_uinput_destroy(m_uinput);
    }

    bool isValid() const { return m_uinput && devnode(); }
    const char *devnode() const { return libevdev_uinput_get_devnode(m_uinput); }
    void key(unsigned code, int value) const
    {
        libevdev_uinput_write_event(m_uinput, EV_KEY, code, value);
        libevdev_uinput_write_event(m_uinput, EV_SYN, SYN_REPORT, 0);
    }

private:
    libevdev_uinput *m_uinput = nullptr;
};

} // namespace

class EvdevKeySourceTest : public QObject {
    Q_OBJECT

    test::TempHome m_home;
    std::shared_ptr<test::RecordingLogSink> m_sink = std::make_shared<test::RecordingLogSink>();

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        Log::setSystemSink(m_sink);
    }

    // Files that are not input devices (a stale regular file, a FIFO) are passed over.
    void failsClearlyWithoutAReadableKeyboard()
    {
        QTemporaryDir dir;
        QFile junk(dir.filePath("event0"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not a device");
        junk.close();
        QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath("event1")).constData(), 0600), 0);

        QCOMPARE(EvdevKeySource::readableKeyboardCount(dir.path()), 0);
        EvdevKeySource source(dir.path());
        QVERIFY(!source.start([](const KeyEvent &) {}));
        QVERIFY(!source.isStarted());
        QVERIFY(!source.canReport(96));
        const auto lines = m_sink->entriesIn("hotkey");
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.first().level, SystemLogLevel::error);
        QVERIFY(lines.first().message.startsWith("evdev key source: no readable keyboard under " + dir.path()));
    }

    // Through the kernel: keys of a uinput keyboard become actions; our own virtual keyboard is
    // never read.
    void realKeyboardThroughUinput()
    {
        if (::access("/dev/uinput", W_OK) != 0)
            QSKIP("needs a writable /dev/uinput");
        UinputKeyboard user("Murvane test keyboard");
        UinputKeyboard ours(ownVirtualKeyboardName);
        QVERIFY(user.isValid() && ours.isValid());
        // Only these two devices: the machine's own keyboards stay out of the test.
        QTemporaryDir dir;
        QVERIFY(QFile::link(QString::fromLatin1(user.devnode()), dir.filePath("event900")));
        QVERIFY(QFile::link(QString::fromLatin1(ours.devnode()), dir.filePath("event901")));
        QCOMPARE(EvdevKeySource::readableKeyboardCount(dir.path()), 1);

        auto source = std::make_unique<EvdevKeySource>(dir.path());
        EvdevKeySource *evdev = source.get();
        HotkeyMonitor monitor(std::move(source));
        bool recording = false;
        QStringList calls;
        connect(&monitor, &HotkeyMonitor::onStart, this, [&] { calls << "start"; recording = true; });
        connect(&monitor, &HotkeyMonitor::onStop, this, [&] { calls << "stop"; recording = false; });
        connect(&monitor, &HotkeyMonitor::onCancel, this, [&] { calls << "cancel"; recording = false; });
        connect(&monitor, &HotkeyMonitor::onUserKeyActivity, this, [&] { calls << "activity"; });
        monitor.setIsRecordingProvider([&] { return recording; });
        QVERIFY(monitor.start());
        QVERIFY(evdev->canReport(96));
        QVERIFY(!evdev->canReport(KeyCode::fnGlobe));

        ours.key(KEY_LEFTALT, 1);
        ours.key(KEY_LEFTALT, 0);
        user.key(KEY_LEFTALT, 1);
        QTRY_COMPARE(calls, QStringList{"start"});
        user.key(KEY_LEFTALT, 2); // the kernel's repeat
        user.key(KEY_A, 1);
        user.key(KEY_A, 0);
        QTRY_COMPARE(calls, (QStringList{"start", "activity", "cancel"})); // Alt+A: a chord
        user.key(KEY_LEFTALT, 0);
        monitor.setTriggerKey(TriggerKey::functionKey(96));
        user.key(KEY_F5, 1);
        QTRY_COMPARE(calls.size(), 4);
        user.key(KEY_ESC, 1);
        user.key(KEY_ESC, 0);
        QTRY_COMPARE(calls, (QStringList{"start", "activity", "cancel", "start", "cancel"}));
        user.key(KEY_F5, 0); // the take is gone: releasing the key does nothing

        // A keyboard plugged in now is opened through the folder watch, without a restart.
        UinputKeyboard later("Murvane second test keyboard");
        QVERIFY(later.isValid());
        QVERIFY(QFile::link(QString::fromLatin1(later.devnode()), dir.filePath("event902")));
        QVERIFY(QTest::qWaitFor(
            [&] {
                later.key(KEY_A, 1);
                later.key(KEY_A, 0);
                return calls.size() > 5;
            },
            5000));
        QCOMPARE(calls.at(5), QStringLiteral("activity"));
    }
};

QTEST_GUILESS_MAIN(EvdevKeySourceTest)
#include "EvdevKeySourceTest.moc"
