#include "vellmoor/desktop/api_probe.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace vellmoor::desktop;

TEST(ApiAlive, ReachableOnlyWhileSomethingListens)
{
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    std::uint16_t port = ntohs(address.sin_port);
    EXPECT_TRUE(tcp_reachable("127.0.0.1", port, std::chrono::seconds(1)));
    ::close(listener);
    EXPECT_FALSE(tcp_reachable("127.0.0.1", port, std::chrono::seconds(1)));

    // A port nobody listens on refuses at once.
    EXPECT_FALSE(tcp_reachable("127.0.0.1", 1, std::chrono::milliseconds(200)));
    EXPECT_FALSE(tcp_reachable("not an address", 8765, std::chrono::milliseconds(200)));
}
