#include "console/console_backend.h"
#include "core/request_pipeline.h"
#include "server/server.h"
#include "vellmoor/assets/asset_server.h"
#include "vellmoor/assets/asset_table.h"

#include "http_client.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>

#include <future>
#include <thread>
#include <utility>

using namespace vellmoor;
using namespace vellmoor::host_api;
using namespace vellmoor::host_api::testing;

namespace {

// Consoles that attach to any name and stay quiet.
class QuietConsoles final : public ConsoleBackend {
public:
    ApiResult<std::unique_ptr<ConsoleChannel>> attach(std::string_view, ConsoleSink) override { return std::make_unique<Channel>(); }

private:
    struct Channel final : ConsoleChannel {
        void send(std::string_view) override { }
        void resize(int, int) override { }
        void close() override { }
    };
};

// The server alone, with limits small enough to reach in a test, two
// endpoints and the console files compiled into this program.
class SmallServer {
public:
    explicit SmallServer(ServerLimits limits)
        : server(limits)
    {
        router.add("GET", "/api/hostname", "", [](const RouteContext&) { return error_response(200, "testhost"); });
        router.add("POST", "/api/echo", "", [](const RouteContext& c) { return error_response(200, std::to_string(c.request.body.size())); });
        // Answers once the test lets it, so that a request is surely in the
        // middle of being answered meanwhile.
        router.add("GET", "/api/hold", "", [this](const RouteContext&) {
            {
                std::lock_guard lock(hold_mutex);
                ++holding;
            }
            hold_changed.notify_all();
            hold_released.wait();
            return error_response(200, "released");
        });
        auto bound = server.bind("127.0.0.1", 0);
        EXPECT_TRUE(bound) << bound.error();
        port = bound.value_or(0);
        pipeline = std::make_unique<RequestPipeline>(AccessPolicy::for_port(port), router, assets::embedded_assets());
        server.start(*pipeline, consoles);
    }
    ~SmallServer()
    {
        release_hold();
        server.stop();
    }

    void release_hold()
    {
        if (!std::exchange(hold_was_released, true))
            hold_release.set_value();
    }

    // True once `count` requests are inside the held handler: the server
    // has read their heads, so they are in the middle of a request.
    bool wait_until_holding(int count)
    {
        std::unique_lock lock(hold_mutex);
        return hold_changed.wait_for(lock, std::chrono::seconds(10), [&] { return holding >= count; });
    }

    std::mutex hold_mutex;
    std::condition_variable hold_changed;
    int holding = 0; // guarded by hold_mutex
    std::promise<void> hold_release;
    std::shared_future<void> hold_released = hold_release.get_future().share();
    bool hold_was_released = false;
    Router router;
    QuietConsoles consoles;
    Server server;
    unsigned short port = 0;
    std::unique_ptr<RequestPipeline> pipeline;
};

ServerLimits with_connections(ConnectionLimits connections)
{
    ServerLimits limits;
    limits.connections = connections;
    return limits;
}

bool readable_or_closed(net::ip::tcp::socket& socket, int milliseconds)
{
    pollfd pfd { socket.native_handle(), POLLIN, 0 };
    return ::poll(&pfd, 1, milliseconds) > 0;
}

// A request the server answers only once the test releases it: in the
// middle of being answered, which no newcomer may take the slot of.
void hold_request(net::ip::tcp::socket& socket, unsigned short port)
{
    net::write(socket, net::buffer("GET /api/hold HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nConnection: close\r\n\r\n"));
}

http::response<http::string_body> read_answer(net::ip::tcp::socket& socket)
{
    beast::flat_buffer buffer;
    http::response<http::string_body> res;
    http::read(socket, buffer, res);
    return res;
}

}

TEST(ServerLimits, AConsoleCountsOnceAndConsolesLeaveTheReserveToRequests)
{
    SmallServer server(with_connections({ .max_connections = 8, .reserved_for_requests = 2, .max_per_address = 8 }));
    auto p = server.port;
    net::io_context io;
    std::vector<net::ip::tcp::socket> consoles;
    for (int i = 0; i < 6; ++i) {
        consoles.push_back(connect(io, p));
        ASSERT_EQ(exchange(consoles.back(), p, console_upgrade("/api/vms/vm" + std::to_string(i) + "/console")).status, 101) << i;
    }

    // The consoles' share is taken: one more is told to come back later...
    auto extra_console = connect(io, p);
    auto refused = exchange(extra_console, p, console_upgrade("/api/vms/vm6/console"));
    EXPECT_EQ(refused.status, 503);
    EXPECT_EQ(refused.header("Retry-After"), "5");
    EXPECT_EQ(refused.body, "too many consoles open; close one or try again shortly");
    ASSERT_TRUE(wait_for_close(extra_console));

    // ...while requests still have the reserve, two connections of it.
    std::vector<net::ip::tcp::socket> pages;
    for (int i = 0; i < 2; ++i) {
        pages.push_back(connect(io, p));
        EXPECT_EQ(exchange(pages.back(), p, { "GET", "/api/hostname" }).status, 200) << i;
        hold_request(pages.back(), p);
    }
    ASSERT_TRUE(server.wait_until_holding(2));

    // Now every slot is held by a request or a console, none of which
    // gives way, and a new connection hears so.
    auto full = get(p, "/api/hostname");
    EXPECT_EQ(full.status, 503);
    EXPECT_EQ(full.header("Retry-After"), "5");
    EXPECT_EQ(full.body, "too many connections; try again shortly");

    // One leaves, and once it has seen the connection end, its slot is
    // free again.
    server.release_hold();
    auto last = read_answer(pages.front());
    EXPECT_EQ(last.result_int(), 200u);
    EXPECT_EQ(last.body(), "released");
    ASSERT_TRUE(wait_for_close(pages.front()));
    EXPECT_EQ(get(p, "/api/hostname").status, 200);
}

TEST(ServerLimits, OneAddressCannotTakeTheSlotsOfOthers)
{
    // Enough workers for the four held requests and the ones after them.
    auto limits = with_connections({ .max_connections = 16, .reserved_for_requests = 2, .max_per_address = 4 });
    limits.worker_threads = 8;
    SmallServer server(limits);
    auto p = server.port;
    net::io_context io;
    std::vector<net::ip::tcp::socket> held;
    for (int i = 0; i < 4; ++i) {
        held.push_back(connect(io, p, "127.0.0.2"));
        EXPECT_EQ(exchange(held.back(), p, { "GET", "/api/hostname" }).status, 200);
        hold_request(held.back(), p);
    }
    // Until the server has read a head, that connection still waits for
    // one, and a newcomer of its address may take its slot.
    ASSERT_TRUE(server.wait_until_holding(4));
    HttpCall fifth { "GET", "/api/hostname" };
    fifth.source = "127.0.0.2";
    auto refused = request(p, fifth);
    EXPECT_EQ(refused.status, 503);
    EXPECT_EQ(refused.header("Retry-After"), "5");
    EXPECT_EQ(refused.body, "too many connections from this address; try again shortly");

    EXPECT_EQ(get(p, "/api/hostname").status, 200);
    HttpCall other { "GET", "/api/hostname" };
    other.source = "127.0.0.3";
    EXPECT_EQ(request(p, other).status, 200);
}

TEST(ServerLimits, ARequestHeadHasADeadlineOfItsOwnAndTheBodyAnother)
{
    ServerLimits limits;
    limits.head_timeout = std::chrono::seconds(1);
    limits.read_timeout = std::chrono::seconds(60);
    SmallServer server(limits);
    auto p = server.port;
    std::string host = "Host: 127.0.0.1:" + std::to_string(p) + "\r\n";

    // A head that never ends, a line every 100 ms: cut off although bytes
    // keep coming, long before the 60 s read timeout (the loop gives up
    // after 10 s).
    net::io_context io;
    auto slow = connect(io, p);
    net::write(slow, net::buffer("GET /api/hostname HTTP/1.1\r\n" + host));
    bool closed = false;
    for (int i = 0; i < 100 && !closed; ++i) {
        beast::error_code ec;
        net::write(slow, net::buffer("X-Slow-" + std::to_string(i) + ": 1\r\n"), ec);
        closed = ec || readable_or_closed(slow, 100);
    }
    EXPECT_TRUE(closed);
    EXPECT_TRUE(wait_for_close(slow));

    // A body that takes longer than the head deadline, once the head is in,
    // is still read and answered.
    auto patient = connect(io, p);
    net::write(patient, net::buffer("POST /api/echo HTTP/1.1\r\n" + host + "Content-Type: application/json\r\nContent-Length: 20\r\n\r\n"));
    for (int i = 0; i < 20; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        net::write(patient, net::buffer(std::string(1, 'x')));
    }
    beast::flat_buffer buffer;
    http::response<http::string_body> res;
    http::read(patient, buffer, res);
    EXPECT_EQ(res.result_int(), 200u);
    EXPECT_EQ(res.body(), "20");
}

TEST(ServerLimits, SlowConnectionsOfAnAddressGiveWayToItsNextClient)
{
    // The slow connections' own deadline is far off: whatever lets the
    // normal GET in, it is not their timing out.
    ServerLimits limits;
    limits.head_timeout = std::chrono::seconds(300);
    SmallServer server(limits);
    auto p = server.port;
    rlimit files {};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
    net::io_context io;

    // The oldest connections: an open console, and a request in the middle
    // of being answered. Neither ever gives way.
    auto console = connect(io, p);
    ASSERT_EQ(exchange(console, p, console_upgrade("/api/vms/vm0/console")).status, 101);
    auto busy = connect(io, p);
    net::write(busy, net::buffer("GET /api/hold HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(p) + "\r\n\r\n"));
    ASSERT_TRUE(server.wait_until_holding(1));

    // From 127.0.0.1, where the console, the shell and any local program
    // all come from: an unfinished request head each, then nothing.
    const std::string head = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(p) + "\r\nX-Slow: ";
    std::vector<net::ip::tcp::socket> slow;
    for (int i = 0; i < 600; ++i) {
        slow.push_back(connect(io, p));
        net::write(slow.back(), net::buffer(head));
    }

    EXPECT_EQ(get(p, "/api/hostname").status, 200);

    server.release_hold();
    beast::flat_buffer buffer;
    http::response<http::string_body> held;
    http::read(busy, buffer, held);
    EXPECT_EQ(held.result_int(), 200u);
    EXPECT_EQ(held.body(), "released");
    EXPECT_FALSE(readable_or_closed(console, 0));
    // The oldest slow connections were closed without a word to make room;
    // the newest still wait.
    EXPECT_TRUE(wait_for_close(slow.front()));
    EXPECT_FALSE(readable_or_closed(slow.back(), 0));
}

TEST(ServerLimits, SendsTheEmbeddedFilesCompressedAndHoldsEachDecodedOnce)
{
    const auto& table = assets::embedded_assets();
    const assets::AssetEntry* largest = nullptr;
    for (const auto& entry : table.entries())
        if (entry.key.starts_with("/_next/static/chunks/") && entry.key.ends_with(".js") && (!largest || entry.size > largest->size))
            largest = &entry;
    if (!table.contains("/index.html") || !table.contains("/404.html") || !largest)
        GTEST_SKIP() << "the console's export was not embedded in this build";

    SmallServer server({});
    auto p = server.port;
    net::io_context io;
    auto socket = connect(io, p);

    HttpCall cold { "GET", "/" };
    cold.headers = { { "Accept-Encoding", "gzip, deflate, br" } };
    auto page = exchange(socket, p, cold);
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.header("Content-Encoding"), "br");
    EXPECT_EQ(page.header("Vary"), "Accept-Encoding");
    auto stored = table.find("/index.html")->compressed;
    EXPECT_EQ(page.body, std::string(reinterpret_cast<const char*>(stored.data()), stored.size()));
    EXPECT_EQ(page.header("X-Frame-Options"), "DENY");

    // Many spellings of one file, by a client without Brotli: one
    // decompressed copy is kept, not one per spelling.
    std::string key(largest->key);
    auto expected = assets::brotli_decompress(table.compressed_bytes(*largest));
    ASSERT_TRUE(expected);
    std::size_t name_at = key.rfind('/') + 1;
    for (unsigned bits = 0; bits < 300; ++bits) {
        std::string spelled = key.substr(0, name_at);
        for (std::size_t i = name_at, bit = 0; i < key.size(); ++i) {
            bool encode = std::isalnum(static_cast<unsigned char>(key[i])) && bit < 16 && ((bits >> bit++) & 1);
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(key[i]));
            spelled += encode ? std::string(hex) : std::string(1, key[i]);
        }
        auto reply = exchange(socket, p, { "GET", spelled });
        ASSERT_EQ(reply.status, 200) << spelled;
        ASSERT_EQ(reply.body, *expected) << spelled;
    }
    EXPECT_EQ(server.pipeline->static_files().decoded_files(), 1u);

    auto missing = exchange(socket, p, { "GET", "/no-such-page/" });
    EXPECT_EQ(missing.status, 404);
    EXPECT_NE(missing.body.find("could not be found"), std::string::npos);
    auto icon = exchange(socket, p, { "GET", "/favicon.ico" });
    EXPECT_EQ(icon.status, 200);
    EXPECT_EQ(icon.header("Content-Type"), "image/svg+xml");
}
