#include "vellmoor/desktop/api_probe.h"

#include "vellmoor/config/contract.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace vellmoor::desktop {

bool tcp_reachable(std::string_view address, std::uint16_t port, std::chrono::milliseconds timeout)
{
    sockaddr_in target {};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    if (inet_pton(AF_INET, std::string(address).c_str(), &target.sin_addr) != 1)
        return false;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool connected = false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof target) == 0) {
        connected = true;
    } else if (errno == EINPROGRESS) {
        pollfd waiting { fd, POLLOUT, 0 };
        int ready;
        do
            ready = ::poll(&waiting, 1, static_cast<int>(timeout.count()));
        while (ready < 0 && errno == EINTR);
        if (ready == 1) {
            int error = 0;
            socklen_t length = sizeof error;
            connected = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
        }
    }
    ::close(fd);
    return connected;
}

bool api_alive()
{
    return tcp_reachable(config::kHostApiAddress, config::kHostApiPort, std::chrono::seconds(1));
}

}
