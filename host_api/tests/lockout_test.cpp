#include "demo_program.h"
#include "http_client.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vellmoor::host_api::testing;

TEST(Lockout, OpenConsolesLeaveRoomForPages)
{
    DemoProgram api;
    auto p = api.port;
    // 256 consoles hold 256 connections, not 512: spread over three client
    // addresses, because one address may hold only 128.
    net::io_context io;
    std::vector<net::ip::tcp::socket> consoles;
    for (int i = 0; i < 256; ++i) {
        std::string source = "127.0.0." + std::to_string(2 + i / 100);
        consoles.push_back(connect(io, p, source));
        ASSERT_EQ(exchange(consoles.back(), p, console_upgrade("/api/vms/web-frontend/console", source)).status, 101) << i;
    }
    EXPECT_EQ(get(p, "/api/hostname").status, 200);
    EXPECT_EQ(get(p, "/").status, 200);
}

TEST(Lockout, SlowClientsLeaveANormalGetAnswering)
{
    DemoProgram api;
    auto p = api.port;
    // Each sends an unfinished request head and holds on, from 127.0.0.1:
    // on loopback the console and a local attacker share that address.
    const std::string head = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(p) + "\r\nX-Slow: ";
    net::io_context io;
    std::vector<net::ip::tcp::socket> slow;
    for (int i = 0; i < 600; ++i) {
        slow.push_back(connect(io, p));
        net::write(slow.back(), net::buffer(head));
    }

    EXPECT_EQ(get(p, "/api/hostname").status, 200);
    // The earliest gave their slots up.
    EXPECT_TRUE(wait_for_close(slow.front()));
}
