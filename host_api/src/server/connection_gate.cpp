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

Admission ConnectionGate::admit_connection(const std::string& address)
{
    std::lock_guard lock(m_mutex);
    if (m_total.connections >= m_limits.max_connections)
        return Admission::ServerFull;
    Held& held = m_per_address[address];
    if (held.connections >= m_limits.max_per_address)
        return Admission::AddressFull;
    ++held.connections;
    ++m_total.connections;
    return Admission::Admitted;
}

void ConnectionGate::release_connection(const std::string& address)
{
    std::lock_guard lock(m_mutex);
    --m_total.connections;
    auto it = m_per_address.find(address);
    if (it != m_per_address.end() && --it->second.connections <= 0)
        m_per_address.erase(it);
}

Admission ConnectionGate::admit_console(const std::string& address)
{
    std::lock_guard lock(m_mutex);
    auto it = m_per_address.find(address);
    if (it == m_per_address.end())
        return Admission::AddressFull; // not a connection this gate let in
    if (m_total.consoles >= m_limits.max_connections - m_limits.reserved_for_requests
        || it->second.consoles >= m_limits.max_per_address - m_limits.reserved_for_requests)
        return Admission::ConsolesFull;
    ++it->second.consoles;
    ++m_total.consoles;
    return Admission::Admitted;
}

void ConnectionGate::release_console(const std::string& address)
{
    std::lock_guard lock(m_mutex);
    --m_total.consoles;
    if (auto it = m_per_address.find(address); it != m_per_address.end())
        --it->second.consoles;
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
