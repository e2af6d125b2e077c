#pragma once
// A minimal system tray (the freedesktop XEmbed tray protocol) for benchmarks run on a desktop
// that has none: it owns the screen's tray selection, embeds each icon that asks to dock and
// notes when the request arrived.

#include "Platform/X11/XlibIncludes.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace murvane::bench {

class XEmbedTrayHost final {
public:
    using Clock = std::chrono::steady_clock;

    XEmbedTrayHost() = default;
    ~XEmbedTrayHost() { stop(); }
    XEmbedTrayHost(const XEmbedTrayHost &) = delete;
    XEmbedTrayHost &operator=(const XEmbedTrayHost &) = delete;

    // Opens $DISPLAY and takes the tray selection. Returns an error text, empty on success.
    std::string start()
    {
        m_display = XOpenDisplay(nullptr);
        if (!m_display)
            return "cannot open the X display (is DISPLAY set?)";
        // An icon may be gone by the time it is embedded (its app was stopped): not our fault.
        XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });

        const int screen = DefaultScreen(m_display);
        const Window root = RootWindow(m_display, screen);
        const std::string selectionName = "_NET_SYSTEM_TRAY_S" + std::to_string(screen);
        const Atom selection = XInternAtom(m_display, selectionName.c_str(), xlib::False);
        if (XGetSelectionOwner(m_display, selection) != xlib::None)
            return "another system tray already runs on this display";
        m_opcode = XInternAtom(m_display, "_NET_SYSTEM_TRAY_OPCODE", xlib::False);
        m_xembed = XInternAtom(m_display, "_XEMBED", xlib::False);

        m_window = XCreateSimpleWindow(m_display, root, 0, 0, 240, 32, 0, 0, BlackPixel(m_display, screen));
        const long horizontal = 0;
        XChangeProperty(m_display, m_window, XInternAtom(m_display, "_NET_SYSTEM_TRAY_ORIENTATION", xlib::False),
                        XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char *>(&horizontal), 1);
        XSetSelectionOwner(m_display, selection, m_window, CurrentTime);
        if (XGetSelectionOwner(m_display, selection) != m_window)
            return "could not take the system tray selection";
        XMapWindow(m_display, m_window);

        // Clients that started before the tray learn of it from this announcement.
        XEvent manager{};
        manager.xclient.type = ClientMessage;
        manager.xclient.window = root;
        manager.xclient.message_type = XInternAtom(m_display, "MANAGER", xlib::False);
        manager.xclient.format = 32;
        manager.xclient.data.l[0] = CurrentTime;
        manager.xclient.data.l[1] = static_cast<long>(selection);
        manager.xclient.data.l[2] = static_cast<long>(m_window);
        XSendEvent(m_display, root, xlib::False, StructureNotifyMask, &manager);
        XFlush(m_display);

        if (pipe(m_wakePipe) != 0)
            return "cannot create a pipe";
        m_thread = std::thread([this] { run(); });
        return {};
    }

    void stop()
    {
        if (m_thread.joinable()) {
            const char byte = 0;
            [[maybe_unused]] const ssize_t written = write(m_wakePipe[1], &byte, 1);
            m_thread.join();
        }
        for (int &fd : m_wakePipe) {
            if (fd >= 0)
                close(fd);
            fd = -1;
        }
        if (m_display) {
            XCloseDisplay(m_display); // gives up the selection and destroys the tray window
            m_display = nullptr;
        }
    }

    // When the first dock request at or after `since` arrived, waiting up to `timeout` for one.
    std::optional<Clock::time_point> waitForDock(Clock::time_point since, std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_mutex);
        std::optional<Clock::time_point> found;
        m_docked.wait_for(lock, timeout, [&] {
            for (const Clock::time_point at : m_docks) {
                if (at >= since) {
                    found = at;
                    return true;
                }
            }
            return false;
        });
        return found;
    }

private:
    void run()
    {
        const int connection = ConnectionNumber(m_display);
        for (;;) {
            while (XPending(m_display)) {
                XEvent event;
                XNextEvent(m_display, &event);
                handle(event);
            }
            pollfd fds[2] = {{connection, POLLIN, 0}, {m_wakePipe[0], POLLIN, 0}};
            if (poll(fds, 2, -1) < 0 && errno != EINTR)
                return;
            if (fds[1].revents)
                return;
        }
    }

    void handle(const XEvent &event)
    {
        constexpr long requestDock = 0;
        if (event.type != ClientMessage || event.xclient.message_type != m_opcode || event.xclient.data.l[1] != requestDock)
            return;
        const Clock::time_point at = Clock::now();
        const Window icon = static_cast<Window>(event.xclient.data.l[2]);
        XReparentWindow(m_display, icon, m_window, 0, 0);
        XMapWindow(m_display, icon);

        XEvent notify{};
        notify.xclient.type = ClientMessage;
        notify.xclient.window = icon;
        notify.xclient.message_type = m_xembed;
        notify.xclient.format = 32;
        notify.xclient.data.l[0] = CurrentTime;
        notify.xclient.data.l[1] = 0; // XEMBED_EMBEDDED_NOTIFY
        notify.xclient.data.l[3] = static_cast<long>(m_window);
        XSendEvent(m_display, icon, xlib::False, NoEventMask, &notify);
        XFlush(m_display);

        {
            std::lock_guard lock(m_mutex);
            m_docks.push_back(at);
        }
        m_docked.notify_all();
    }

    Display *m_display = nullptr;
    Window m_window = 0;
    Atom m_opcode = 0;
    Atom m_xembed = 0;
    int m_wakePipe[2] = {-1, -1};
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_docked;
    std::vector<Clock::time_point> m_docks;
};

} // namespace murvane::bench
