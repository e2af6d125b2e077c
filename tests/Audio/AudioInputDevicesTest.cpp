/*
 * Covers three pieces that share the device listing. AudioInputDevices filters a
 * FakeAudioDeviceListing into the microphones that can be pinned. AudioInputDeviceResolver turns a
 * saved uid into a pinned or system-default selection. An AudioDeviceChangeObserver receives
 * change announcements only while it exists. The toString overloads let QCOMPARE print readable
 * values when a comparison fails.
 */
#include "Audio/AudioDeviceChangeObserver.h"
#include "Audio/AudioInputDeviceResolver.h"
#include "Audio/AudioInputDevices.h"
#include "testlib/FakeAudioDeviceListing.h"

#include <QTest>

using namespace murvane;
using Device = AudioDeviceListing::Device;
using test::FakeAudioDeviceListing;

Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(murvane::AudioInputSelection)

namespace murvane {

// QTest finds these overloads by argument-dependent lookup and releases the returned string with
// delete[], which is why the text is copied with qstrdup.
char *toString(const AudioInputSelection &selection)
{
    const QString text = selection.kind() == AudioInputSelection::Kind::pinned
                             ? QStringLiteral("pinned(%1)").arg(selection.deviceID())
                             : QStringLiteral("systemDefault(pinnedMissing: %1)").arg(selection.pinnedMissing());
    return qstrdup(qPrintable(text));
}

char *toString(const AudioInputDevice &device)
{
    return qstrdup(qPrintable(QStringLiteral("{%1, %2, %3}").arg(device.id).arg(device.uid, device.name)));
}

} // namespace murvane

class AudioInputDevicesTest : public QObject {
    Q_OBJECT

private slots:
    void listsMicrophonesInTheServersOrder()
    {
        auto listing = std::make_shared<FakeAudioDeviceListing>();
        // The expected list keeps only entries whose fourth field is nonzero, which are not
        // monitors and have a non-empty uid. It keeps them in listing order, so 7, 5, 2 rather
        // than sorted by id, and it substitutes the uid when the name is empty.
        listing->deviceList = {
            Device{7, "usb-mic", "USB Microphone", 1, false},
            Device{3, "speakers", "Speakers", 0, false},               // output only
            Device{9, "speakers.monitor", "Monitor of Speakers", 2, true}, // hears the output
            Device{4, "", "Nameless and uidless", 2, false},           // cannot be pinned
            Device{5, "aggregate", "Aggregate", 4, false},
            Device{2, "built-in", "", 2, false},                       // no name: listed by uid
        };
        const QList<AudioInputDevice> expected{
            {7, "usb-mic", "USB Microphone"},
            {5, "aggregate", "Aggregate"},
            {2, "built-in", "built-in"},
        };
        QCOMPARE(AudioInputDevices(listing).available(), expected);
    }

    void resolvesTheSavedDevice_data()
    {
        QTest::addColumn<std::optional<QString>>("saved");
        QTest::addColumn<QList<AudioInputDevice>>("available");
        QTest::addColumn<AudioInputSelection>("expected");

        // Taken together, these rows pin down the resolver's rules. An empty or absent id means
        // nothing was chosen, so pinnedMissing is false. A saved uid that is not found falls back
        // to the system default with pinnedMissing true. Matching is case-sensitive. With
        // duplicate uids, the first device wins.
        const QList<AudioInputDevice> two{{11, "usb-mic", "USB"}, {12, "built-in", "Built-in"}};
        QTest::newRow("nothing saved") << std::optional<QString>() << two << AudioInputSelection::systemDefault(false);
        QTest::newRow("empty saved id") << std::optional<QString>("") << two << AudioInputSelection::systemDefault(false);
        QTest::newRow("saved, no devices") << std::optional<QString>("usb-mic") << QList<AudioInputDevice>()
                                           << AudioInputSelection::systemDefault(true);
        QTest::newRow("saved and connected") << std::optional<QString>("built-in") << two
                                             << AudioInputSelection::pinned(12);
        QTest::newRow("unplugged") << std::optional<QString>("headset") << two
                                   << AudioInputSelection::systemDefault(true);
        QTest::newRow("differs in letter case") << std::optional<QString>("USB-MIC") << two
                                                << AudioInputSelection::systemDefault(true);
        QTest::newRow("first of two with the same uid")
            << std::optional<QString>("usb-mic") << QList<AudioInputDevice>{{21, "usb-mic", "A"}, {22, "usb-mic", "B"}}
            << AudioInputSelection::pinned(21);
    }

    void resolvesTheSavedDevice()
    {
        QFETCH(std::optional<QString>, saved);
        QFETCH(QList<AudioInputDevice>, available);
        QFETCH(AudioInputSelection, expected);
        QCOMPARE(AudioInputDeviceResolver::resolve(saved, available), expected);
    }

    // Destroying an observer must remove only its own registration from the shared listing,
    // leaving the other observer subscribed.
    void observerHearsChangesOnlyWhileItLives()
    {
        auto listing = std::make_shared<FakeAudioDeviceListing>();
        int calls = 0;
        int otherCalls = 0;
        AudioDeviceChangeObserver other(listing, [&] { ++otherCalls; });
        {
            AudioDeviceChangeObserver observer(listing, [&] { ++calls; });
            listing->announceChange();
            listing->announceChange();
            QCOMPARE(calls, 2);
        }
        QCOMPARE(listing->listenerCount(), 1); // only the survivor's registration is left
        listing->announceChange();
        // After its observer is gone, the third announcement no longer reaches calls. otherCalls
        // reaches 3: two announcements inside the scope plus one after it.
        QCOMPARE(calls, 2);
        QCOMPARE(otherCalls, 3);
    }
};

QTEST_GUILESS_MAIN(AudioInputDevicesTest)
#include "AudioInputDevicesTest.moc"
