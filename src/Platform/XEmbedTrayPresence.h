#pragma once
// Whether the desktop runs an XEmbed system tray (the freedesktop tray of panels without
// StatusNotifierItem support: its manager owns _NET_SYSTEM_TRAY_S<screen>). A panel can start
// after the app: ask again until one is there. Answers from a local round trip at most.

namespace murvane {

class XEmbedTrayPresence {
public:
    virtual ~XEmbedTrayPresence() = default;

    virtual bool isPresent() = 0;
};

} // namespace murvane
