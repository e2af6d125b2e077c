#include "Platform/Linux/PasteBackends.h"

#include "Platform/AtSpi/AtSpiFocusedTextReader.h"
#include "Platform/Uinput/UinputPasteKeyPoster.h"
#include "Platform/X11/X11ActiveWindow.h"
#include "Platform/X11/X11MouseMonitor.h"
#include "Platform/X11/X11PasteKeyPoster.h"
#include "Support/Log.h"

#include <QtGlobal>

namespace murvane::PasteBackends {

namespace {

bool isWaylandSession()
{
    return qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland")
        || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

bool hasX11Display()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY");
}

class NoKeyPoster final : public PasteKeyPosting {
public:
    bool canPostEvents() const override { return false; }
    bool postPasteChord() override { return false; }
};

class NoFrontmostApplication final : public FrontmostApplicationSource {
public:
    std::optional<RunningApplication> frontmostApplication() override { return std::nullopt; }
    bool startActivationNotices(ActivationHandler) override { return false; }
};

class NoMouseMonitor final : public MouseButtonMonitoring {
public:
    bool start(std::function<void()>) override { return false; }
};

} // namespace

bool isX11Session()
{
    return hasX11Display() && !isWaylandSession();
}

bool x11SessionHasXTest()
{
    return isX11Session() && X11PasteKeyPoster().canPostEvents();
}

std::shared_ptr<PasteKeyPosting> makeKeyPoster(std::shared_ptr<XTestPostedKeys> posted)
{
    const bool wayland = isWaylandSession();
    if (isX11Session()) {
        auto poster = std::make_shared<X11PasteKeyPoster>(QString(), std::move(posted));
        if (poster->canPostEvents()) {
            Log::paste().notice(QStringLiteral("paste keys: XTest on the X11 display"));
            return poster;
        }
    }
    if (UinputPasteKeyPoster::isWritable()) {
        auto poster = std::make_shared<UinputPasteKeyPoster>();
        if (poster->canPostEvents()) {
            Log::paste().notice(wayland ? QStringLiteral("paste keys: uinput keyboard (Wayland session)")
                                        : QStringLiteral("paste keys: uinput keyboard (no XTest display)"));
            return poster;
        }
    }
    Log::paste().error(QStringLiteral(
        "paste keys: none can be posted (no XTest display, /dev/uinput not writable); texts stay on the clipboard"));
    return std::make_shared<NoKeyPoster>();
}

std::shared_ptr<FrontmostApplicationSource> makeFrontmostApplicationSource()
{
    if (isX11Session()) {
        auto source = std::make_shared<X11ActiveWindow>();
        if (source->isAvailable())
            return source;
    }
    return std::make_shared<NoFrontmostApplication>();
}

std::shared_ptr<MouseButtonMonitoring> makeMouseMonitor()
{
    if (isX11Session())
        return std::make_shared<X11MouseMonitor>();
    return std::make_shared<NoMouseMonitor>();
}

std::shared_ptr<FocusedTextReader> makeFocusedTextReader()
{
    return std::make_shared<AtSpiFocusedTextReader>();
}

} // namespace murvane::PasteBackends
