// From deliver to the paste chord: what the clipboard snapshot adds to the 0.02 s chord delay
// while another program holds text and a 1 MB image on the clipboard; and the main loop's longest
// gap over the whole paste cycle, restore included (max_gap_ms), next to the idle loop's
// (idle_gap_ms). With MURVANE_BENCH_TRACE set, each cycle's longest gap is printed with the
// moments of the clipboard steps, to tell our own work from the rest. The owner runs on a thread
// of its own here and answers at once, so the figure is our own work (and the X server's). And
// the guard's look at who holds the keyboard, alone (BM_KeyboardHoldersCheck).
// Needs $DISPLAY (run under scripts/desktop-session).

#include "Injection/TextPaster.h"
#include "Platform/Clipboard/SystemPasteboard.h"
#include "Platform/X11/X11KeyboardHolders.h"
#include "Platform/X11/X11SelectionReader.h"
#include "Platform/X11/XcbConnection.h"

#include "LoopLagProbe.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

#include <xcb/xcb.h>

using namespace murvane;
using namespace std::chrono_literals;

namespace {

xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : 0;
    std::free(reply);
    return atom;
}

// Another program's clipboard: text and a 1 MB image, served from a thread of its own.
class ClipboardOwner {
public:
    ClipboardOwner()
    {
        m_connection = xcb_connect(nullptr, nullptr);
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        m_clipboard = internAtom(m_connection, "CLIPBOARD");
        m_targets = internAtom(m_connection, "TARGETS");
        QByteArray image(1 << 20, '\0');
        for (int i = 0; i < image.size(); ++i)
            image[i] = char(i * 7);
        m_data[internAtom(m_connection, "UTF8_STRING")] = "what the user copied";
        m_data[internAtom(m_connection, "text/plain;charset=utf-8")] = "what the user copied";
        m_data[internAtom(m_connection, "image/png")] = image;
        m_thread = std::thread([this] { serve(); });
    }
    ~ClipboardOwner()
    {
        m_stop = true;
        // With no event mask the event goes to the window's creator: wakes the thread.
        xcb_client_message_event_t wake{};
        wake.response_type = XCB_CLIENT_MESSAGE;
        wake.format = 32;
        wake.window = m_window;
        xcb_send_event(m_connection, 0, m_window, 0, reinterpret_cast<const char *>(&wake));
        xcb_flush(m_connection);
        m_thread.join();
        xcb_disconnect(m_connection);
    }

    void take()
    {
        xcb_set_selection_owner(m_connection, m_window, m_clipboard, XCB_CURRENT_TIME);
        std::free(xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, m_clipboard), nullptr));
    }

private:
    void serve()
    {
        while (xcb_generic_event_t *event = xcb_wait_for_event(m_connection)) {
            if ((event->response_type & 0x7f) == XCB_SELECTION_REQUEST)
                answer(*reinterpret_cast<xcb_selection_request_event_t *>(event));
            std::free(event);
            if (m_stop)
                break;
        }
    }

    void answer(const xcb_selection_request_event_t &request)
    {
        xcb_atom_t property = request.property;
        if (request.target == m_targets) {
            std::vector<xcb_atom_t> atoms{m_targets};
            for (const auto &[atom, bytes] : m_data)
                atoms.push_back(atom);
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32,
                                uint32_t(atoms.size()), atoms.data());
        } else if (const auto found = m_data.find(request.target); found != m_data.end()) {
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, request.requestor, property, request.target, 8,
                                uint32_t(found->second.size()), found->second.constData());
        } else {
            property = XCB_ATOM_NONE;
        }
        XcbConnection::notifySelection(m_connection, request, property);
    }

    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_window = 0;
    xcb_atom_t m_clipboard = 0;
    xcb_atom_t m_targets = 0;
    std::map<xcb_atom_t, QByteArray> m_data;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

class StampingPoster final : public PasteKeyPosting {
public:
    PasteRoute route() override { return {PastePath::xTest, QStringLiteral("the probe")}; }
    bool postPasteChord() override
    {
        if (onChord)
            onChord();
        return true;
    }
    std::function<void()> onChord;
};

// The system clipboard, with the moments of each step on the probe's clock when tracing.
class TracingBoard final : public PasteboardWriting {
public:
    TracingBoard(std::shared_ptr<SystemPasteboard> board, bench::LoopLagProbe &probe)
        : m_board(std::move(board)), m_probe(probe) {}
    void read(PasteboardSelection selection, ReadScope scope, QObject *context, ReadDone done) override
    {
        const double asked = m_probe.now();
        m_board->read(selection, scope, context, [this, asked, done](const PasteboardContents &contents) {
            const double got = m_probe.now();
            done(contents);
            steps += QStringLiteral(" read %1-%2 (done %3)").arg(asked, 0, 'f', 1).arg(got, 0, 'f', 1).arg(m_probe.now(), 0, 'f', 1);
        });
    }
    void write(PasteboardSelection selection, const QList<PasteboardItem> &items) override
    {
        const double at = m_probe.now();
        m_board->write(selection, items);
        steps += QStringLiteral(" write %1-%2").arg(at, 0, 'f', 1).arg(m_probe.now(), 0, 'f', 1);
    }
    void writeString(PasteboardSelection selection, const QString &text) override
    {
        const double at = m_probe.now();
        m_board->writeString(selection, text);
        steps += QStringLiteral(" writeString %1-%2").arg(at, 0, 'f', 1).arg(m_probe.now(), 0, 'f', 1);
    }
    void clear(PasteboardSelection selection) override { m_board->clear(selection); }
    QString steps;

private:
    std::shared_ptr<SystemPasteboard> m_board;
    bench::LoopLagProbe &m_probe;
};

} // namespace

static void BM_DeliverToChordTextAndImage(benchmark::State &state)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("no DISPLAY");
        return;
    }
    ClipboardOwner owner;
    bench::LoopLagProbe probe;
    auto board = std::make_shared<TracingBoard>(std::make_shared<SystemPasteboard>(), probe);
    auto poster = std::make_shared<StampingPoster>();
    TextPaster paster(board, poster, TextPaster::Timings{20ms, 10ms});
    double ownWorkMs = 0;
    double mainThreadMs = 0;
    probe.arm();
    QEventLoop idle;
    QTimer::singleShot(300ms, &idle, &QEventLoop::quit);
    idle.exec();
    const double idleGap = probe.disarm();
    double maxGap = 0;
    for (auto _ : state) {
        owner.take();
        probe.arm();
        QEventLoop loop;
        std::chrono::steady_clock::time_point chordAt;
        poster->onChord = [&] {
            chordAt = std::chrono::steady_clock::now();
            loop.quit();
        };
        const auto start = std::chrono::steady_clock::now();
        paster.paste(QStringLiteral("dictated"));
        const auto returned = std::chrono::steady_clock::now();
        loop.exec();
        const double chordProbe = probe.now();
        const double ms = std::chrono::duration<double, std::milli>(chordAt - start).count();
        state.SetIterationTime(ms / 1000);
        ownWorkMs += ms - 20;
        mainThreadMs += std::chrono::duration<double, std::milli>(returned - start).count();
        // Let the restore finish before the owner takes the clipboard back.
        while (paster.isPasting())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double restoredProbe = probe.now();
        // What the restore left queued runs too.
        QEventLoop after;
        QTimer::singleShot(50ms, &after, &QEventLoop::quit);
        after.exec();
        const double gap = probe.disarm();
        if (qEnvironmentVariableIsSet("MURVANE_BENCH_TRACE"))
            std::fprintf(stderr, "gap %.2f ms ending at %.2f; chord at %.2f, restored by %.2f;%s\n", gap,
                         probe.longestEndedAt(), chordProbe, restoredProbe, qPrintable(board->steps));

        board->steps.clear();
        maxGap = std::max(maxGap, gap);
    }
    state.counters["max_gap_ms"] = maxGap;
    state.counters["idle_gap_ms"] = idleGap;
    state.counters["beyond_delay_ms"] = ownWorkMs / double(state.iterations());
    state.counters["in_paste_call_ms"] = mainThreadMs / double(state.iterations());
}
BENCHMARK(BM_DeliverToChordTextAndImage)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);

// The snapshot read alone (on this thread): how much of the above is the X round trips for 1 MB.
static void BM_SnapshotReadTextAndImage(benchmark::State &state)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("no DISPLAY");
        return;
    }
    ClipboardOwner owner;
    owner.take();
    X11SelectionReader reader;
    qsizetype bytes = 0;
    for (auto _ : state) {
        const PasteboardContents contents = reader.readNow(PasteboardSelection::clipboard,
                                                           PasteboardWriting::ReadScope::everything);
        bytes = 0;
        for (const auto &[type, data] : contents.items.value(0))
            bytes += data.size();
    }
    state.counters["bytes_read"] = double(bytes);
}
BENCHMARK(BM_SnapshotReadTextAndImage)->Unit(benchmark::kMillisecond);

// The guard's look at who holds the keyboard before a chord (the grab probe on the focused
// window and the class of every mapped client window), with as many other windows mapped as the
// argument says: what the check adds to each paste.
static void BM_KeyboardHoldersCheck(benchmark::State &state)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("no DISPLAY");
        return;
    }
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    std::vector<xcb_window_t> windows;
    for (int i = 0; i < state.range(0); ++i) {
        const xcb_window_t window = xcb_generate_id(connection);
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 40, 40, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, 13,
                            "bench\0Bench\0");
        xcb_map_window(connection, window);
        windows.push_back(window);
    }
    xcb_flush(connection);
    X11KeyboardHolders holders;
    const KeyboardHolding::PromptTest isPrompt = [](const QString &instance, const QString &) {
        return instance == QLatin1String("gcr-prompter");
    };
    // Until the window manager lists them all.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    int held = 0;
    for (auto _ : state)
        held += holders.holders(isPrompt).any();
    state.counters["held"] = held;
    xcb_disconnect(connection);
}
BENCHMARK(BM_KeyboardHoldersCheck)->Arg(0)->Arg(20)->Arg(60)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    QTemporaryDir state;
    qputenv("XDG_STATE_HOME", state.path().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
