#include "console/libvirt_console.h"

#include "console/demo_console.h"
#include "vm/hypervisor.h"
#include "vm/hypervisor_errors.h"

#include <libvirt/libvirt.h>
#include <libvirt/virterror.h>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vellmoor::host_api {

bool LibvirtEventLoop::register_default()
{
    return virEventRegisterDefaultImpl() == 0;
}

LibvirtEventLoop::LibvirtEventLoop()
{
    m_thread = std::thread([this] {
        while (!m_stop.load())
            virEventRunDefaultImpl();
    });
}

LibvirtEventLoop::~LibvirtEventLoop()
{
    m_stop = true;
    // A timer that fires at once wakes the loop so it sees the flag.
    int timer = virEventAddTimeout(0, [](int, void*) { }, nullptr, nullptr);
    m_thread.join();
    if (timer >= 0)
        virEventRemoveTimeout(timer);
}

namespace {

struct StreamDeleter {
    void operator()(virStream* s) const { virStreamFree(s); }
};

}

// Shared between the channel (WebSocket side), the stream callback (event
// loop thread) and the backend (which ends it when libvirt goes away); the
// mutex guards the stream and the queue.
struct LibvirtConsoleState {
    std::mutex mutex;
    std::unique_ptr<virStream, StreamDeleter> stream;
    ConsoleSink sink;
    std::deque<std::string> pending; // input the stream could not take yet
    bool released = false; // callback removed and stream aborted
    bool callback_added = false;
    std::atomic<bool> told { false }; // the sink was told it ended
};

namespace {

using ConsoleState = LibvirtConsoleState;

void update_events(ConsoleState& s)
{
    int events = VIR_STREAM_EVENT_READABLE | VIR_STREAM_EVENT_ERROR | VIR_STREAM_EVENT_HANGUP;
    if (!s.pending.empty())
        events |= VIR_STREAM_EVENT_WRITABLE;
    virStreamEventUpdateCallback(s.stream.get(), events);
}

// Called with the mutex held. Returns the reason when the stream ended.
std::optional<std::string> flush(ConsoleState& s)
{
    while (!s.pending.empty()) {
        std::string& front = s.pending.front();
        int n = virStreamSend(s.stream.get(), front.data(), front.size());
        if (n == -2)
            break;
        if (n < 0)
            return std::string("console write failed");
        front.erase(0, static_cast<std::size_t>(n));
        if (front.empty())
            s.pending.pop_front();
    }
    return std::nullopt;
}

// Called with the mutex held.
void release(ConsoleState& s)
{
    if (s.released)
        return;
    s.released = true;
    if (s.callback_added)
        virStreamEventRemoveCallback(s.stream.get());
    virStreamAbort(s.stream.get());
    virResetLastError();
}

void tell(ConsoleState& s, std::string reason)
{
    if (s.told.exchange(true))
        return;
    if (s.sink.closed)
        s.sink.closed(std::move(reason));
}

void finish(const std::shared_ptr<ConsoleState>& state, std::string reason)
{
    {
        std::lock_guard lock(state->mutex);
        release(*state);
    }
    tell(*state, std::move(reason));
}

void on_stream_event(virStreamPtr, int events, void* opaque)
{
    auto state = static_cast<std::weak_ptr<ConsoleState>*>(opaque)->lock();
    if (!state)
        return;
    std::vector<std::string> chunks;
    std::optional<std::string> ended;
    {
        std::lock_guard lock(state->mutex);
        if (state->released)
            return;
        if (events & VIR_STREAM_EVENT_READABLE) {
            char buffer[16384];
            while (true) {
                int n = virStreamRecv(state->stream.get(), buffer, sizeof buffer);
                if (n > 0) {
                    chunks.emplace_back(buffer, static_cast<std::size_t>(n));
                    continue;
                }
                if (n == 0)
                    ended = "the console was closed by the host";
                else if (n != -2)
                    ended = "console read failed";
                break;
            }
        }
        if (!ended && (events & VIR_STREAM_EVENT_WRITABLE))
            ended = flush(*state);
        if (!ended && (events & (VIR_STREAM_EVENT_ERROR | VIR_STREAM_EVENT_HANGUP)))
            ended = "the console was closed by the host";
        if (!ended)
            update_events(*state);
    }
    if (!state->told)
        for (auto& c : chunks)
            state->sink.output(std::move(c));
    if (ended)
        finish(state, *ended);
}

class LibvirtConsoleChannel final : public ConsoleChannel {
public:
    explicit LibvirtConsoleChannel(std::shared_ptr<ConsoleState> state)
        : m_state(std::move(state))
    {
    }
    ~LibvirtConsoleChannel() override { close(); }

    void send(std::string_view input) override
    {
        std::optional<std::string> ended;
        {
            std::lock_guard lock(m_state->mutex);
            if (m_state->released || m_state->told)
                return;
            // Typing into a console that cannot keep up is bounded.
            std::size_t queued = 0;
            for (auto& p : m_state->pending)
                queued += p.size();
            if (queued + input.size() > 1024 * 1024)
                return;
            m_state->pending.emplace_back(input);
            ended = flush(*m_state);
            if (!ended)
                update_events(*m_state);
        }
        if (ended)
            finish(m_state, *ended);
    }

    // A serial line has no window size to pass on.
    void resize(int, int) override { }

    void close() override
    {
        std::lock_guard lock(m_state->mutex);
        release(*m_state);
    }

private:
    std::shared_ptr<ConsoleState> m_state;
};

}

LibvirtConsoleBackend::LibvirtConsoleBackend(Hypervisor& hv, VmInventory& inventory)
    : m_hv(hv)
    , m_inventory(inventory)
{
    m_listener = m_hv.add_lost_listener([this](const std::string& uri) { connection_lost(uri); });
}

LibvirtConsoleBackend::~LibvirtConsoleBackend()
{
    m_hv.remove_lost_listener(m_listener);
}

void LibvirtConsoleBackend::connection_lost(const std::string& uri)
{
    // On libvirt's event loop thread, inside its close callback: the pages
    // are told at once, and the streams are let go later by their
    // channels, outside libvirt's own call.
    std::vector<std::shared_ptr<ConsoleState>> lost;
    {
        std::lock_guard lock(m_mutex);
        auto [from, to] = m_consoles.equal_range(uri);
        for (auto it = from; it != to; ++it)
            if (auto state = it->second.lock())
                lost.push_back(std::move(state));
        m_consoles.erase(from, to);
    }
    for (auto& state : lost)
        tell(*state, "the connection to libvirt was lost");
}

ApiResult<std::unique_ptr<ConsoleChannel>> LibvirtConsoleBackend::attach(std::string_view vm, ConsoleSink sink)
{
    if (auto ok = check_console_target(m_inventory, vm); !ok)
        return std::unexpected(ok.error());
    auto uri = m_hv.connection_of(vm);
    if (!uri)
        return std::unexpected(to_api_error(uri.error(), vm));
    auto conn = m_hv.connection(*uri);
    if (!conn)
        return std::unexpected(to_api_error(conn.error()));
    virDomainPtr dom = virDomainLookupByName(conn->get(), std::string(vm).c_str());
    if (!dom)
        return std::unexpected(to_api_error(last_hypervisor_error("no such VM"), vm));
    auto state = std::make_shared<ConsoleState>();
    state->stream.reset(virStreamNew(conn->get(), VIR_STREAM_NONBLOCK));
    state->sink = std::move(sink);
    // FORCE takes the console over from a stale session (a closed browser
    // tab), which is what the console's Reconnect button needs.
    int opened = state->stream ? virDomainOpenConsole(dom, nullptr, state->stream.get(), VIR_DOMAIN_CONSOLE_FORCE) : -1;
    virDomainFree(dom);
    if (opened < 0)
        return std::unexpected(to_api_error(last_hypervisor_error("cannot open the serial console"), vm));
    state->sink.output(console_banner(vm));
    {
        std::lock_guard lock(state->mutex);
        auto* opaque = new std::weak_ptr<ConsoleState>(state);
        int added = virStreamEventAddCallback(state->stream.get(), VIR_STREAM_EVENT_READABLE | VIR_STREAM_EVENT_ERROR | VIR_STREAM_EVENT_HANGUP,
            on_stream_event, opaque, [](void* p) { delete static_cast<std::weak_ptr<ConsoleState>*>(p); });
        if (added < 0) {
            delete opaque;
            virStreamAbort(state->stream.get());
            return std::unexpected(to_api_error(last_hypervisor_error("cannot watch the serial console")));
        }
        state->callback_added = true;
    }
    {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_consoles, [](auto& c) { return c.second.expired(); });
        m_consoles.emplace(*uri, state);
    }
    return std::make_unique<LibvirtConsoleChannel>(std::move(state));
}

}
