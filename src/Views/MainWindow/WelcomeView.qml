import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Templates as T
import Murvane

// WelcomeView { shell }: the full-window sign-in card: e-mail and password, "Sign in", "Create
// account", "Forgot password?", Google and Apple, and the notice line. The form's rules and the
// flows are the WelcomeController's; leaving the screen drops a flow still under way. Only a build
// that can sign in shows it (without an account service the form is disabled and says why). A
// window shorter than the card scrolls it.
Item {
    id: view

    required property MainWindowShell shell
    readonly property WelcomeController form: controller

    WelcomeController {
        id: controller
        shell: view.shell
        onSignedIn: view.shell.signedIn()
    }

    Component.onCompleted: email.forceActiveFocus()

    Rectangle {
        anchors.fill: parent
        color: MRVTheme.canvas
    }

    KeepFocusInView {
        flickable: scroller
    }

    Flickable {
        id: scroller
        objectName: "welcomeScroller"
        anchors.fill: parent
        contentWidth: width
        // Room above and below the card, so it never touches the window's edge.
        contentHeight: Math.max(height, card.height + 48)
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        // The decorative glow past the card's top-left corner.
        SoftShape {
            id: glow
            x: card.x - 63
            y: card.y - 67
            width: 240
            height: 240
            radius: 120
            softness: 10
            color: MRVTheme.hero(HeroTone.HeroTone.ready).fill
            opacity: 0.12
        }

        MRVCard {
            id: card
            objectName: "welcomeCard"
            x: (scroller.contentWidth - width) / 2
            y: (scroller.contentHeight - height) / 2
            width: 380
            padding: 24
            Keys.onReturnPressed: controller.submit(false)
            Keys.onEnterPressed: controller.submit(false)

            contentItem: ColumnLayout {
                spacing: 16

                // Header
                ColumnLayout {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.bottomMargin: 4
                    spacing: 10

                    MRVLogoTile {
                        Layout.alignment: Qt.AlignHCenter
                        size: 44
                    }
                    Text {
                        Layout.alignment: Qt.AlignHCenter
                        text: "Murvane"
                        textFormat: Text.PlainText
                        font.pointSize: MRVTheme.points(24)
                        font.weight: Font.DemiBold
                        font.letterSpacing: -0.3
                        color: MRVTheme.ink
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                    Text {
                        Layout.alignment: Qt.AlignHCenter
                        text: "Speak. It types."
                        textFormat: Text.PlainText
                        font.pointSize: MRVTheme.points(13)
                        color: MRVTheme.muted
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }

                // Fields
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 10
                    enabled: !controller.busy && controller.configured

                    CardInput {
                        id: email
                        objectName: "emailField"
                        Layout.fillWidth: true
                        placeholderText: "Email"
                        text: controller.email
                        inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                        onTextEdited: controller.email = text
                        Keys.onReturnPressed: password.forceActiveFocus()
                        Keys.onEnterPressed: password.forceActiveFocus()
                        KeyNavigation.tab: password
                    }
                    CardInput {
                        id: password
                        objectName: "passwordField"
                        Layout.fillWidth: true
                        placeholderText: "Password"
                        text: controller.password
                        echoMode: TextInput.Password
                        // Kept out of input methods' memories; a password field refuses copy and cut.
                        inputMethodHints: Qt.ImhHiddenText | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                                          | Qt.ImhNoAutoUppercase
                        Accessible.passwordEdit: true
                        // Qt names a password field by nothing unless told.
                        Accessible.name: placeholderText
                        onTextEdited: controller.password = text
                        Keys.onReturnPressed: controller.submit(false)
                        Keys.onEnterPressed: controller.submit(false)
                    }
                    RowLayout {
                        Layout.fillWidth: true

                        MRVCaption {
                            objectName: "passwordHint"
                            visible: controller.showsPasswordHint
                            text: controller.passwordHint
                        }
                        Item { Layout.fillWidth: true }
                        T.AbstractButton {
                            id: forgot
                            objectName: "forgotPassword"
                            enabled: controller.resetEnabled
                            implicitWidth: forgotLabel.implicitWidth
                            implicitHeight: forgotLabel.implicitHeight
                            text: "Forgot password?"
                            focusPolicy: Qt.StrongFocus
                            Accessible.role: Accessible.Button
                            Accessible.name: "Forgot password"
                            Accessible.onPressAction: clicked()
                            onClicked: controller.requestReset()
                            contentItem: Text {
                                id: forgotLabel
                                text: forgot.text
                                textFormat: Text.PlainText
                                font.pointSize: MRVTheme.points(12)
                                font.weight: Font.Medium
                                color: forgot.enabled ? MRVTheme.ink : MRVTheme.muted
                            }
                        }
                    }
                }

                // Actions
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 10

                    T.AbstractButton {
                        id: signIn
                        objectName: "signInButton"
                        Layout.fillWidth: true
                        enabled: controller.signInEnabled
                        text: "Sign in"
                        implicitHeight: signInLabel.implicitHeight + 18
                        focusPolicy: Qt.StrongFocus
                        Accessible.role: Accessible.Button
                        Accessible.name: text
                        Accessible.onPressAction: clicked()
                        onClicked: controller.submit(false)
                        background: Rectangle {
                            radius: height / 2
                            color: signIn.enabled ? MRVTheme.ink : MRVTheme.pillBg
                        }
                        contentItem: Text {
                            id: signInLabel
                            text: signIn.text
                            textFormat: Text.PlainText
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            font.pointSize: MRVTheme.points(13)
                            font.weight: Font.DemiBold
                            color: signIn.enabled ? MRVTheme.ctaInk : MRVTheme.muted
                        }
                    }
                    T.AbstractButton {
                        id: createAccount
                        objectName: "createAccountButton"
                        Layout.alignment: Qt.AlignHCenter
                        enabled: controller.signInEnabled
                        text: "Create account"
                        implicitWidth: createLabel.implicitWidth
                        implicitHeight: createLabel.implicitHeight
                        focusPolicy: Qt.StrongFocus
                        Accessible.role: Accessible.Button
                        Accessible.name: text
                        Accessible.onPressAction: clicked()
                        onClicked: controller.submit(true)
                        contentItem: Text {
                            id: createLabel
                            text: createAccount.text
                            textFormat: Text.PlainText
                            font.pointSize: MRVTheme.points(12)
                            font.weight: Font.Medium
                            color: createAccount.enabled ? MRVTheme.ink : MRVTheme.muted
                        }
                    }
                }

                // Sign-in with another account
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 10
                    enabled: controller.providersEnabled
                    // Their look stays while a flow runs; a build that cannot sign in shows them faded.
                    opacity: controller.configured ? 1 : 0.5

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        Rectangle { Layout.fillWidth: true; height: 1; color: MRVTheme.line }
                        Text {
                            text: "or continue with"
                            textFormat: Text.PlainText
                            font.pointSize: MRVTheme.points(11)
                            color: MRVTheme.muted
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                        Rectangle { Layout.fillWidth: true; height: 1; color: MRVTheme.line }
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 10

                        Repeater {
                            model: [
                                { provider: "google", name: "Google" },
                                { provider: "apple", name: "Apple" }
                            ]
                            ChipButton {
                                id: providerButton
                                required property var modelData
                                objectName: "continueWith-" + modelData.provider
                                Layout.fillWidth: true
                                Layout.preferredWidth: 1
                                text: "Continue with " + modelData.name
                                onClicked: controller.startOAuth(modelData.provider)
                                contentItem: Rectangle {
                                    implicitHeight: providerLabel.implicitHeight + 18
                                    radius: height / 2
                                    color: MRVTheme.card
                                    border.width: 1
                                    border.color: MRVTheme.line
                                    RowLayout {
                                        id: providerLabel
                                        anchors.centerIn: parent
                                        spacing: 6
                                        Text {
                                            visible: providerButton.modelData.provider === "google"
                                            text: "G"
                                            textFormat: Text.PlainText
                                            font.pointSize: MRVTheme.points(12)
                                            font.weight: Font.Bold
                                            color: MRVTheme.ink
                                        }
                                        SymbolIcon {
                                            visible: providerButton.modelData.provider === "apple"
                                            name: "apple.logo"
                                            size: 14
                                            color: MRVTheme.ink
                                        }
                                        Text {
                                            text: providerButton.modelData.name
                                            textFormat: Text.PlainText
                                            font.pointSize: MRVTheme.points(12)
                                            font.weight: Font.Medium
                                            color: MRVTheme.ink
                                        }
                                    }
                                }
                            }
                        }
                    }
                }

                // Notice line: the spinner while busy (with the browser's Cancel), else the notice.
                Item {
                    objectName: "noticeLine"
                    Layout.fillWidth: true
                    implicitHeight: Math.max(32, noticeContent.implicitHeight)

                    ColumnLayout {
                        id: noticeContent
                        anchors.top: parent.top
                        anchors.left: parent.left
                        anchors.right: parent.right
                        spacing: 6

                        RowLayout {
                            Layout.alignment: Qt.AlignHCenter
                            visible: controller.busy
                            spacing: 8

                            SmallSpinner {
                                objectName: "noticeSpinner"
                                running: controller.busy
                                Accessible.name: "Signing in"
                            }
                            Text {
                                visible: controller.waitingForBrowser
                                text: controller.browserWait
                                textFormat: Text.PlainText
                                font.pointSize: MRVTheme.points(11)
                                color: MRVTheme.muted
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                            }
                            T.AbstractButton {
                                id: cancelBrowser
                                objectName: "cancelBrowser"
                                visible: controller.waitingForBrowser
                                text: "Cancel"
                                implicitWidth: cancelLabel.implicitWidth
                                implicitHeight: cancelLabel.implicitHeight
                                focusPolicy: Qt.StrongFocus
                                Accessible.role: Accessible.Button
                                Accessible.name: "Cancel the sign-in in the browser"
                                Accessible.onPressAction: clicked()
                                onClicked: controller.cancelBrowser()
                                contentItem: Text {
                                    id: cancelLabel
                                    text: cancelBrowser.text
                                    textFormat: Text.PlainText
                                    font.pointSize: MRVTheme.points(11)
                                    font.weight: Font.DemiBold
                                    font.underline: true
                                    color: MRVTheme.ink
                                }
                            }
                        }
                        Text {
                            objectName: "noticeText"
                            Layout.fillWidth: true
                            visible: !controller.busy && controller.notice.length > 0
                            text: controller.notice
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            horizontalAlignment: Text.AlignHCenter
                            font.pointSize: MRVTheme.points(11)
                            color: controller.noticeIsError ? MRVTheme.bad : MRVTheme.muted
                            Accessible.role: controller.noticeIsError ? Accessible.AlertMessage : Accessible.StaticText
                            Accessible.name: text
                        }
                    }
                }
            }
        }
    }
}
