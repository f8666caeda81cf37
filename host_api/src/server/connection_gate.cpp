#include "server/connection_gate.h"

namespace vellmoor::host_api {

Response refusal_response(Admission admission)
{
    std::string text;
    switch (admission) {
    case Admission::AddressFull:
        text = "too many connections from this address; try again shortly";
        break;
    case Admission::ConsolesFull:
        text = "too many consoles open; close one or try again shortly";
        break;
    case Admission::ServerFull:
    case Admission::Admitted:
        text = "too many connections; try again shortly";
        break;
    }
    Response r = error_response(503, std::move(text));
    r.set_header("Retry-After", "5");
    return r;
}

ConnectionGate::ConnectionGate(ConnectionLimits limits)
    : m_limits(limits)
{
}

ConnectionTicket ConnectionGate::admit_connection(const std::string& address)
{
    std::lock_guard lock(m_mutex);
    auto held_at = m_per_address.try_emplace(address).first;
    Held& held = held_at->second;
    ConnectionTicket ticket;
    bool server_full = m_total.connections >= m_limits.max_connections;
    if (server_full || held.connections >= m_limits.max_per_address) {
        if (held.waiting.empty()) {
            if (held.connections == 0 && held.consoles == 0)
                m_per_address.erase(held_at);
            ticket.admission = server_full ? Admission::ServerFull : Admission::AddressFull;
            return ticket;
        }
        auto oldest = held.waiting.begin();
        ticket.evicted = oldest->second;
        held.waiting.erase(oldest);
        m_connections.at(*ticket.evicted).phase = Phase::Evicted;
        --held.connections;
        --m_total.connections;
    }
    ticket.id = ++m_next_id;
    Connection& connection = m_connections[ticket.id];
    connection.address = address;
    start_waiting(ticket.id, connection, held);
    ++held.connections;
    ++m_total.connections;
    return ticket;
}

void ConnectionGate::start_waiting(ConnectionId id, Connection& connection, Held& held)
{
    connection.phase = Phase::AwaitingHead;
    connection.waiting_since = ++m_clock;
    held.waiting.emplace(connection.waiting_since, id);
}

void ConnectionGate::release_connection(ConnectionId id)
{
    std::lock_guard lock(m_mutex);
    auto it = m_connections.find(id);
    if (it == m_connections.end())
        return;
    Connection& connection = it->second;
    if (connection.phase != Phase::Evicted) {
        auto held = m_per_address.find(connection.address);
        if (held != m_per_address.end()) {
            if (connection.phase == Phase::AwaitingHead)
                held->second.waiting.erase(connection.waiting_since);
            --held->second.connections;
            if (held->second.connections <= 0 && held->second.consoles <= 0)
                m_per_address.erase(held);
        }
        --m_total.connections;
    }
    m_connections.erase(it);
}

bool ConnectionGate::wait_for_request(ConnectionId id)
{
    std::lock_guard lock(m_mutex);
    auto it = m_connections.find(id);
    if (it == m_connections.end() || it->second.phase == Phase::Evicted)
        return false;
    Connection& connection = it->second;
    if (connection.phase == Phase::InRequest)
        start_waiting(id, connection, m_per_address.at(connection.address));
    return true;
}

bool ConnectionGate::start_request(ConnectionId id)
{
    std::lock_guard lock(m_mutex);
    auto it = m_connections.find(id);
    if (it == m_connections.end() || it->second.phase == Phase::Evicted)
        return false;
    Connection& connection = it->second;
    if (connection.phase == Phase::AwaitingHead) {
        m_per_address.at(connection.address).waiting.erase(connection.waiting_since);
        connection.phase = Phase::InRequest;
    }
    return true;
}

Admission ConnectionGate::admit_console(ConnectionId id)
{
    std::lock_guard lock(m_mutex);
    auto it = m_connections.find(id);
    if (it == m_connections.end() || it->second.phase != Phase::InRequest)
        return Admission::AddressFull; // not a connection in a request
    Held& held = m_per_address.at(it->second.address);
    if (m_total.consoles >= m_limits.max_connections - m_limits.reserved_for_requests
        || held.consoles >= m_limits.max_per_address - m_limits.reserved_for_requests)
        return Admission::ConsolesFull;
    it->second.phase = Phase::Console;
    ++held.consoles;
    ++m_total.consoles;
    return Admission::Admitted;
}

void ConnectionGate::release_console(ConnectionId id)
{
    std::lock_guard lock(m_mutex);
    auto it = m_connections.find(id);
    if (it == m_connections.end() || it->second.phase != Phase::Console)
        return;
    // Back to an ordinary connection in a request, which it is until the
    // session ends; never one that waits, so never evicted.
    it->second.phase = Phase::InRequest;
    --m_total.consoles;
    if (auto held = m_per_address.find(it->second.address); held != m_per_address.end())
        --held->second.consoles;
}

int ConnectionGate::connections() const
{
    std::lock_guard lock(m_mutex);
    return m_total.connections;
}

int ConnectionGate::consoles() const
{
    std::lock_guard lock(m_mutex);
    return m_total.consoles;
}

int ConnectionGate::connections_from(std::string_view address) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_per_address.find(address);
    return it == m_per_address.end() ? 0 : it->second.connections;
}

}
