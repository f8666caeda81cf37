#pragma once

#include "core/http.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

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

using ConnectionId = std::uint64_t;

// The gate's answer to a new connection.
struct ConnectionTicket {
    Admission admission = Admission::Admitted;
    ConnectionId id = 0; // when admitted
    // A connection of the same address that was only waiting for a request
    // head and gave its slot up to this one. The caller closes it.
    std::optional<ConnectionId> evicted;
};

// The answer to a connection or console the gate turned away: 503 with a
// Retry-After, so that clients wait and come back instead of seeing a
// connection dropped without a word.
Response refusal_response(Admission);

// Who may hold a connection. Pure bookkeeping, no sockets: the listener asks
// before a connection is served, a session tells it when a request starts
// and when it waits for the next, asks again before it turns into a console
// socket, and gives its slot back when it ends.
//
// When an address (or the whole server) is full, the newcomer takes the slot
// of that address's connection that has waited longest for a request head:
// a fresh connection still sending its head, or a kept-alive one between
// requests. Waiting costs its client nothing to start again, and it is just
// what slow clients do to hold slots: on loopback every client is
// 127.0.0.1, so the console would otherwise wait out the head deadline of a
// local program's slow connections. A connection in the middle of a
// request, or a console, is never taken; with none waiting, the newcomer is
// refused.
class ConnectionGate {
public:
    explicit ConnectionGate(ConnectionLimits);

    ConnectionTicket admit_connection(const std::string& address);
    void release_connection(ConnectionId);

    // The connection waits for a request head again, after an answer on a
    // kept-alive connection; a new one starts out waiting. False when it
    // was evicted: its slot is gone, and the caller closes it.
    bool wait_for_request(ConnectionId);
    // Its request head is in; it keeps its slot until the answer is sent.
    // False when it was evicted before it got here.
    bool start_request(ConnectionId);

    // A connection in a request becomes a console; it holds no second slot,
    // it only counts against the consoles' share.
    Admission admit_console(ConnectionId);
    void release_console(ConnectionId);

    int connections() const;
    int consoles() const;
    int connections_from(std::string_view address) const;

private:
    enum class Phase {
        AwaitingHead,
        InRequest,
        Console,
        // Its slot went to a newcomer; kept until the session lets go, so
        // that it learns so and its release counts nothing twice.
        Evicted,
    };
    struct Connection {
        std::string address;
        Phase phase = Phase::AwaitingHead;
        std::uint64_t waiting_since = 0;
    };
    struct Held {
        int connections = 0;
        int consoles = 0;
        // The connections awaiting a head, oldest wait first.
        std::map<std::uint64_t, ConnectionId> waiting;
    };

    void start_waiting(ConnectionId, Connection&, Held&);

    const ConnectionLimits m_limits;
    mutable std::mutex m_mutex; // guards everything below
    Held m_total; // its `waiting` stays empty
    std::map<std::string, Held, std::less<>> m_per_address;
    std::unordered_map<ConnectionId, Connection> m_connections;
    ConnectionId m_next_id = 0;
    std::uint64_t m_clock = 0; // orders the waits
};

}
