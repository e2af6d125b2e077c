#pragma once
// The XEmbed system tray on X11: its manager owns _NET_SYSTEM_TRAY_S<screen> while it runs.

#include "Platform/X11/X11SelectionOwner.h"
#include "Platform/XEmbedTrayPresence.h"

namespace murvane {

class X11SystemTray final : public XEmbedTrayPresence {
    Q_OBJECT

public:
    explicit X11SystemTray(const QString &displayName = {});

    bool isPresent() override { return m_manager.isOwned(); }
    bool watch() override;
    void stopWatching() override { m_manager.stopWatching(); }

private:
    X11SelectionOwner m_manager;
};

} // namespace murvane
