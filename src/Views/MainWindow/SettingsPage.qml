import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Murvane

// SettingsPage { shell }: the five groups of settings rows in one scrolling page. The group the
// main window asks for is scrolled to the top, after which the page tells the shell once.
Item {
    id: page

    required property MainWindowShell shell
    readonly property alias model: pageModel

    objectName: "settingsPage"

    SettingsPageModel {
        id: pageModel
        appState: page.shell.appState
        services: page.shell.settingsServices
        active: page.OnScreen.shown
    }
    PermissionsWatch {
        id: watch
        permissions: page.shell.permissions
        active: page.OnScreen.shown
    }

    KeepFocusInView {
        flickable: flick
    }

    Flickable {
        id: flick
        objectName: "settingsScroll"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 18 + 22
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {
            policy: flick.contentHeight > flick.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
        }

        NumberAnimation {
            id: scrollAnimation
            target: flick
            property: "contentY"
            duration: 200
            easing.type: Easing.OutCubic
        }

        ColumnLayout {
            id: column
            width: Math.min(flick.width - 44, MRVTheme.pageWidth)
            x: (flick.width - width) / 2
            y: 18
            spacing: 0

            PageHeader {
                Layout.fillWidth: true
                title: "Settings"
                description: "How Murvane listens, cleans up and types for you."
            }

            Text {
                objectName: "settingsError"
                Layout.fillWidth: true
                Layout.topMargin: 12
                visible: pageModel.settingsError.length > 0
                text: pageModel.settingsError
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pointSize: MRVTheme.points(12)
                color: MRVTheme.bad
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }

            // --- Shortcut ---
            SettingsSectionTitle { group: "shortcut"; text: "Shortcut" }
            SettingsCard {
                Layout.fillWidth: true

                SettingsRow {
                    title: "Dictation key"
                    description: pageModel.keyDescription

                    Row {
                        spacing: 6

                        KeycapView {
                            objectName: "keyCap"
                            anchors.verticalCenter: parent.verticalCenter
                            label: pageModel.keyCap
                        }
                        PillButton {
                            id: changeKey
                            objectName: "changeKeyButton"
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Change"
                            Accessible.name: "Change dictation key"
                            onClicked: keyMenu.opened ? keyMenu.close() : keyMenu.openBeside(changeKey)

                            EntryMenu {
                                id: keyMenu
                                objectName: "keyMenu"
                                entries: pageModel.keyMenu
                                onChosen: value => pageModel.chooseKey(value)
                            }
                        }
                    }
                }
                SettingsRow {
                    title: "Hold or tap"
                    description: "Hold to talk keeps your hand on the key. Tap to toggle frees it."

                    SegmentedControl {
                        objectName: "modeControl"
                        options: pageModel.modeSegments.map(entry => entry.value)
                        label: value => page.labelOf(pageModel.modeSegments, value)
                        selection: pageModel.triggerMode
                        onSelected: option => pageModel.chooseMode(option)
                    }
                }
            }

            // --- Speaking ---
            SettingsSectionTitle { group: "speaking"; text: "Speaking" }
            SettingsCard {
                Layout.fillWidth: true

                SettingsRow {
                    title: "Language"
                    description: "Auto detects Hindi and English and writes in English."

                    SelectMenu {
                        objectName: "languageMenu"
                        label: pageModel.languageLabel
                        entries: pageModel.languageMenu
                        onChosen: value => pageModel.chooseLanguage(value)
                    }
                }
                SettingsRow {
                    title: "Microphone"
                    description: "Pick one mic to always use. Keeps Bluetooth headsets sounding good instead of switching to call quality."

                    SelectMenu {
                        objectName: "microphoneMenu"
                        label: pageModel.microphoneLabel
                        entries: pageModel.microphoneMenu
                        onChosen: value => pageModel.chooseMicrophone(value)
                    }
                }
            }

            // --- Writing style ---
            SettingsSectionTitle { group: "writing"; text: "Writing style" }
            SettingsCard {
                Layout.fillWidth: true

                SettingsRow {
                    title: "Clean-up"
                    description: pageModel.cleanupDescription

                    SegmentedControl {
                        objectName: "cleanupControl"
                        options: pageModel.cleanupSegments.map(entry => entry.value)
                        label: value => page.labelOf(pageModel.cleanupSegments, value)
                        selection: pageModel.cleanupLevel
                        onSelected: option => pageModel.chooseCleanup(option)
                    }
                }
                // Clean-up on, but its engine has no key: the take is pasted uncleaned.
                Item {
                    objectName: "cleanupNotice"
                    Layout.fillWidth: true
                    visible: pageModel.cleanupNotice.length > 0
                    implicitHeight: cleanupNoticeText.implicitHeight + 20

                    Text {
                        id: cleanupNoticeText
                        anchors.fill: parent
                        anchors.margins: 10
                        anchors.leftMargin: 14
                        anchors.rightMargin: 14
                        text: pageModel.cleanupNotice
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pointSize: MRVTheme.points(11.5)
                        color: MRVTheme.bad
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
                SettingsRow {
                    title: "Learn new words from my edits"
                    description: "Adds words you keep fixing to the Dictionary."

                    MRVToggle {
                        objectName: "editLearningSwitch"
                        checked: pageModel.editLearning
                        onToggled: {
                            pageModel.setEditLearning(checked)
                            checked = Qt.binding(() => pageModel.editLearning)
                        }
                    }
                }
                SettingsRow {
                    title: "Notes for clean-up"
                    description: "Tell the clean-up how you want tricky words written. For example: Groq is the API company, Grok is xAI's model."
                    stacked: true

                    NotesField {
                        Layout.fillWidth: true
                        model: pageModel
                    }
                }
            }

            // --- Permissions ---
            SettingsSectionTitle { group: "permissions"; text: "Permissions" }
            SettingsCard {
                Layout.fillWidth: true

                PermissionRow { watch: watch; index: 0 }
                PermissionRow { watch: watch; index: 1 }
                PermissionRow { watch: watch; index: 2 }
            }

            // --- General ---
            SettingsSectionTitle { group: "general"; text: "General" }
            SettingsCard {
                Layout.fillWidth: true

                SettingsRow {
                    title: "Appearance"
                    description: "Follow your desktop, or always light or dark."

                    SegmentedControl {
                        objectName: "appearanceControl"
                        options: pageModel.appearanceSegments.map(entry => entry.value)
                        label: value => page.labelOf(pageModel.appearanceSegments, value)
                        selection: pageModel.appearance
                        onSelected: option => pageModel.chooseAppearance(option)
                    }
                }
                SettingsRow {
                    title: "Open at login"
                    description: pageModel.loginError.length > 0 ? pageModel.loginError
                                                                 : "Start Murvane when you log in."

                    MRVToggle {
                        objectName: "openAtLoginSwitch"
                        checked: pageModel.openAtLogin
                        onToggled: {
                            pageModel.setOpenAtLogin(checked)
                            checked = Qt.binding(() => pageModel.openAtLogin)
                        }
                    }
                }
                SettingsRow {
                    title: "Diagnostics"
                    description: "If support asks for it, send them this file."

                    PillButton {
                        objectName: "showLogFileButton"
                        text: "Show log file"
                        onClicked: pageModel.showLogFile()
                    }
                }
                SettingsRow {
                    title: "Version"

                    Text {
                        objectName: "versionText"
                        text: pageModel.version
                        textFormat: Text.PlainText
                        font.pointSize: MRVTheme.points(12)
                        font.family: "monospace"
                        color: MRVTheme.muted
                        Accessible.role: Accessible.StaticText
                        Accessible.name: "Version " + text
                    }
                }
            }

            MRVCaption {
                objectName: "providersNote"
                Layout.fillWidth: true
                Layout.topMargin: 12
                Layout.leftMargin: 4
                Layout.rightMargin: 4
                wrapMode: Text.Wrap
                text: pageModel.providersNote
            }
        }
    }

    PermissionExplanation {
        watch: watch
    }

    function labelOf(entries, value) {
        const entry = entries.find(candidate => candidate.value === value)
        return entry ? entry.label : String(value)
    }

    function sectionNamed(name) {
        for (let i = 0; i < column.children.length; ++i) {
            const child = column.children[i]
            if (child.group === name)
                return child
        }
        return null
    }

    // The requested group's title while it waits for the page's layout to place it.
    property Item pendingSection: null
    // The title scrolled to, kept there while the page settles.
    property Item shownSection: null
    property bool scrolling: false

    // Scrolls the requested group's title to the top (as far as the page goes), then tells the
    // shell, which clears the request.
    function scrollToRequested() {
        const name = page.shell.settingsGroup
        if (name.length === 0)
            return
        const section = sectionNamed(name)
        if (!section) {
            page.shell.settingsScrolled()
            return
        }
        pendingSection = section
        scrollToPending()
    }

    function scrollToPending() {
        const section = pendingSection
        // Every title sits below the header once laid out.
        if (!section || section.y <= 0)
            return
        pendingSection = null
        shownSection = section
        scrollTo(targetOf(section), !MRVTheme.reduceMotion)
        page.shell.settingsScrolled()
    }

    function targetOf(section) {
        return Math.max(0, Math.min(column.y + section.y, flick.contentHeight - flick.height))
    }

    function scrollTo(target, animated) {
        scrollAnimation.stop()
        if (animated) {
            scrollAnimation.to = target
            scrollAnimation.start()
        } else {
            scrolling = true
            flick.contentY = target
            scrolling = false
        }
    }

    // The page can still grow after the first layout (the note at the bottom wraps once it has
    // its width), which moves the scroll's limit: the title stays where it was asked to be, its
    // limit measured again, until the page is moved by anything else.
    function keepShown() {
        if (!shownSection)
            return
        const target = targetOf(shownSection)
        if (scrollAnimation.running) {
            if (scrollAnimation.to !== target)
                scrollTo(target, true)
        } else if (flick.contentY !== target) {
            scrollTo(target, false)
        }
    }

    Connections {
        target: page.pendingSection
        function onYChanged() { page.scrollToPending() }
    }
    Connections {
        target: page.shownSection
        function onYChanged() { page.keepShown() }
    }
    Connections {
        target: flick
        function onContentHeightChanged() { page.keepShown() }
        function onHeightChanged() { page.keepShown() }
        function onContentYChanged() {
            if (!page.scrolling && !scrollAnimation.running)
                page.shownSection = null
        }
    }
    Connections {
        target: page.shell
        function onSettingsGroupChanged() { page.scrollToRequested() }
    }
    Component.onCompleted: Qt.callLater(page.scrollToRequested)
}
