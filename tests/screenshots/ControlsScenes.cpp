/*
 * Renders one screenshot scene: a fixed QML window that sets the shared controls side by side with
 * sample values, in the light or dark theme picked from the palette passed in. controlsScenes
 * hands out a Scene whose render function is renderGallery. Each call compiles the embedded QML in
 * an engine of its own, shows the window, waits for it to be exposed and settled, grabs it and
 * tears everything down, so calls share no state.
 */
#include "ControlsScenes.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>

#include <memory>

namespace murvane::screenshots {

namespace {

// Must equal the width and height the embedded Window sets (720 by 560). The scene table gets this
// size while the image comes from the window itself, so changing one without the other makes them
// disagree.
constexpr QSize gallerySize(720, 560);

// Every control with sample values; `dark` picks the theme's column.
const char galleryQml[] = R"QML(
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murvane

Window {
    id: window
    required property bool dark
    width: 720
    height: 560
    color: MRVTheme.canvas
    Component.onCompleted: MRVTheme.dark = dark

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 16

        PageHeader {
            Layout.fillWidth: true
            title: "Dictionary"
            description: "Words and phrases Murvane should know."
            SearchField { prompt: "Search words"; text: "Orlwen" }
            PillButton { text: "Add"; filled: true }
        }

        RowLayout {
            spacing: 12
            PillTabs {
                tabs: ["words", "replacements", "shortcuts"]
                selection: "replacements"
                label: tab => ({ words: "Words", replacements: "Replacements", shortcuts: "Shortcuts" })[tab]
            }
            SearchField { prompt: "Search history" }
            MRVLogoTile { size: 22 }
            MRVLogoTile { size: 44 }
        }

        SettingsCard {
            Layout.fillWidth: true
            SettingsRow {
                title: "Learn from my edits"
                description: "Notices when you correct a word after it was pasted and remembers the fix."
                MRVToggle { text: "Learn from my edits"; checked: true }
            }
            SettingsRow {
                title: "Open at login"
                MRVToggle { text: "Open at login" }
            }
            SettingsRow {
                title: "Dictation key"
                description: "Hold it to talk."
                RowLayout {
                    spacing: 8
                    KeycapView { label: "left Alt" }
                    PillButton { text: "Change" }
                }
            }
            SettingsRow {
                title: "Language"
                SelectMenu { label: "English (United States)"; MenuItem { text: "English" } }
            }
            SettingsRow {
                title: "Appearance"
                SegmentedControl {
                    options: ["system", "light", "dark"]
                    selection: "dark"
                    label: option => option.charAt(0).toUpperCase() + option.slice(1)
                }
            }
            SettingsRow {
                title: "Custom words"
                description: "Stacked: the control spans the row under the texts."
                stacked: true
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: 28
                    radius: 8
                    color: MRVTheme.canvas
                    border.color: MRVTheme.line
                }
            }
        }

        RowLayout {
            spacing: 12
            PillButton { text: "Sign out" }
            PillButton { text: "Start dictating"; filled: true }
            Repeater {
                model: [HeroTone.HeroTone.ready, HeroTone.HeroTone.listening, HeroTone.HeroTone.transcribing, HeroTone.HeroTone.paused]
                Rectangle {
                    required property int modelData
                    readonly property var tone: MRVTheme.hero(modelData)
                    implicitWidth: 64
                    implicitHeight: 28
                    radius: 14
                    color: tone.fill
                    Text {
                        anchors.centerIn: parent
                        text: ["ready", "listening", "transcr.", "paused"][parent.modelData]
                        color: parent.tone.ink
                        font.pointSize: MRVTheme.points(11)
                    }
                }
            }
            ColumnLayout {
                spacing: 2
                MRVSectionTitle { text: "Section title" }
                MRVCaption { text: "Signed in" }
            }
        }
    }
}
)QML";

// Runs a nested event loop for ms milliseconds so timers, bindings and rendering keep going while
// the caller blocks; a plain sleep would freeze the window being waited on.
void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Returns a null QImage, after logging the component's errors, when the QML does not yield a
// QQuickWindow.
QImage renderGallery(const QPalette &palette)
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(galleryQml, QUrl(QStringLiteral("qrc:/screenshots/ControlsGallery.qml")));
    // Dark when the palette's window colour has lightness under one half: a background of
    // lightness 0.2 gives the dark column, 0.9 the light one. The value is a required property, so
    // the window cannot be created without it.
    const bool dark = palette.color(QPalette::Window).lightnessF() < 0.5;
    // Declared after the engine and component, so on either return path the created object is
    // deleted before the component and engine it came from.
    std::unique_ptr<QObject> object(component.createWithInitialProperties({{QStringLiteral("dark"), dark}}));
    auto *window = qobject_cast<QQuickWindow *>(object.get());
    if (!window) {
        qWarning("controls gallery: %s", qPrintable(component.errorString()));
        return {};
    }
    window->show();
    QElapsedTimer clock;
    clock.start();
    // Waits at most five seconds for exposure; past that it grabs whatever is there.
    while (!window->isExposed() && clock.elapsed() < 5000)
        wait(10);
    // Extra settle time so the theme switch made in Component.onCompleted and the layouts have a
    // chance to reach a frame before the grab.
    wait(400);
    // Renders the current frame into an image; the window itself is deleted by the unique_ptr once
    // the function returns.
    QImage image = window->grabWindow();
    window->hide();
    return image;
}

} // namespace

// One scene named controls; its render function takes the palette whose lightness picks the theme.
QList<Scene> controlsScenes()
{
    return {{QStringLiteral("controls"), gallerySize, renderGallery}};
}

} // namespace murvane::screenshots
