#pragma once
// The XEmbed system tray on X11: its manager owns _NET_SYSTEM_TRAY_S<screen> while it runs.

#include "Platform/X11/X11SelectionOwner.h"
#include "Platform/XEmbedTrayPresence.h"

namespace murvane {

class X11SystemTray final : public XEmbedTrayPresence {
public:
    explicit X11SystemTray(const QString &displayName = {}) : m_manager("_NET_SYSTEM_TRAY_S", displayName) {}

    bool isPresent() override { return m_manager.isOwned(); }

private:
    X11SelectionOwner m_manager;
};

} // namespace murvane
