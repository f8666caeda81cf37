#pragma once

#include "core/http.h"

#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace vellmoor::host_api {

struct ConnectionLimits {
    // Every open connection counts once, whether it carries requests or has
    // become a console socket.
    int max_connections = 512;
    // Slots that console sockets may never take, of the whole and of each
    // address, so that open consoles cannot keep the pages and the API from
    // answering. A browser keeps at most six connections to one host, and
    // the shell's webview as many: two of them and the tray fit.
    int reserved_for_requests = 16;
    // One peer address may hold this many. On the default loopback listen
    // every client, the console's browser and the shell included, comes from
    // 127.0.0.1, so this is the whole budget of the local console: its page
    // connections and one socket per open console view.
    int max_per_address = 128;
};

enum class Admission {
    Admitted,
    ServerFull,
    AddressFull,
    ConsolesFull,
};

// The answer to a connection or console the gate turned away: 503 with a
// Retry-After, so that clients wait and come back instead of seeing a
// connection dropped without a word.
Response refusal_response(Admission);

// Who may hold a connection. Pure bookkeeping, no sockets: the listener asks
// before a connection is served, a session asks again before it turns into
// a console socket, and each gives its slot back when it ends.
class ConnectionGate {
public:
    explicit ConnectionGate(ConnectionLimits);

    Admission admit_connection(const std::string& address);
    void release_connection(const std::string& address);

    // The connection was admitted already; a console holds no second slot,
    // it only counts against the consoles' share.
    Admission admit_console(const std::string& address);
    void release_console(const std::string& address);

    int connections() const;
    int consoles() const;
    int connections_from(std::string_view address) const;

private:
    struct Held {
        int connections = 0;
        int consoles = 0;
    };

    const ConnectionLimits m_limits;
    mutable std::mutex m_mutex; // guards the counts below
    Held m_total;
    std::map<std::string, Held, std::less<>> m_per_address;
};

}
