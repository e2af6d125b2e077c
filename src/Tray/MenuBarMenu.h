#pragma once
// What the tray menu holds: the live status line and the commands (open the window, clean-up on
// or off, pause, settings, check for updates, quit), each item read from the central state so the
// menu always shows the current choices. TrayShell draws it as a QMenu; this model decides every
// text, check mark and enabled state, and carries out the commands.

#include "Settings/SidebarSection.h"

#include <QKeySequence>
#include <QList>
#include <QColor>
#include <QObject>
#include <QString>

#include <optional>

namespace murvane {

class AppState;
class CheckForUpdatesViewModel;
class LiveCaptionModel;

class MenuBarMenu final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MenuBarMenu)

public:
    enum class ItemId { status, open, cleanup, pause, settings, updates, separator, quit };
    Q_ENUM(ItemId)

    struct Item {
        ItemId id;
        QString text;          // empty for the separator
        bool enabled = true;   // the status line is text, never a command
        bool checkable = false;
        bool checked = false;
        QKeySequence shortcut;

        bool operator==(const Item &) const = default;
    };

    MenuBarMenu(AppState &state, CheckForUpdatesViewModel &updates, QObject *parent = nullptr);
    ~MenuBarMenu() override;

    // In menu order.
    QList<Item> items() const;
    // The symbol of the tray icon: "mic.slash" while paused, "mic.fill" while recording,
    // "waveform" while processing, "mic" otherwise.
    QString iconName() const;

    // The tray icon's colours. A glyph with a one-pixel halo of the opposite lightness reads on a
    // light panel and a dark one alike; `darkDesktop` only picks which of the two is inside.
    // Recording is red, so it differs from idle by more than the filled glyph.
    struct IconColors {
        QColor glyph;
        QColor halo;
        bool operator==(const IconColors &) const = default;
    };
    static IconColors iconColors(const QString &iconName, bool darkDesktop);

    // Runs the item's command; the status line and the separator do nothing.
    void trigger(ItemId id);

signals:
    // Something an item shows changed.
    void changed();
    void iconNameChanged();
    // Open or raise the main window, first switching it to `section` when one is given.
    void openMainRequested(std::optional<murvane::SidebarSection> section);
    void quitRequested();

private:
    AppState &m_state;
    CheckForUpdatesViewModel &m_updates;
    LiveCaptionModel *m_caption;
    QString m_iconName;
};

} // namespace murvane
