#include "console/demo_console.h"

#include "vm/vm_control.h"
#include "vm/vm_inventory.h"

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace vellmoor::host_api {

DemoConsole::DemoConsole(std::string vm, std::string os_line)
    : m_vm(std::move(vm))
    , m_os_line(std::move(os_line))
{
}

std::string DemoConsole::greeting() const
{
    return "\r\n" + m_os_line + " " + m_vm + " ttyS0\r\n\r\n" + prompt();
}

std::string DemoConsole::prompt() const
{
    switch (m_stage) {
    case Stage::Login: return m_vm + " login: ";
    case Stage::Password: return "Password: ";
    case Stage::Shell: return m_user + "@" + m_vm + ":~$ ";
    }
    return {};
}

std::string DemoConsole::enter()
{
    std::string line;
    line.swap(m_line);
    std::string out = "\r\n";
    switch (m_stage) {
    case Stage::Login:
        if (!line.empty()) {
            m_user = line;
            m_stage = Stage::Password;
        }
        break;
    case Stage::Password:
        m_stage = Stage::Shell;
        out += "This is a simulated serial console of the Vellmoor demo.\r\n";
        break;
    case Stage::Shell:
        if (line.find("/install.sh") != std::string::npos) {
            out += "VellMoor Host installer " + std::string(kCurrentAgentVersion) + "\r\n";
            out += "  checking roles ... 6 at version, 0 to change\r\n";
            out += "VellMoor Host " + std::string(kCurrentAgentVersion) + " installed on " + m_vm + ".\r\n";
            m_agent_installed = true;
        } else if (line == "exit" || line == "logout") {
            m_stage = Stage::Login;
            m_user.clear();
            out += "logout\r\n\r\n" + m_os_line + " " + m_vm + " ttyS0\r\n\r\n";
        } else if (!line.empty()) {
            out += line + "\r\n";
        }
        break;
    }
    return out + prompt();
}

bool DemoConsole::take_agent_install()
{
    return std::exchange(m_agent_installed, false);
}

std::string DemoConsole::input(std::string_view bytes)
{
    std::string out;
    for (char ch : bytes) {
        auto c = static_cast<unsigned char>(ch);
        // Escape sequences (arrows, bracketed paste markers) are skipped.
        if (m_escape == Escape::Start) {
            m_escape = c == '[' ? Escape::Csi : Escape::None;
            continue;
        }
        if (m_escape == Escape::Csi) {
            if (c >= 0x40 && c <= 0x7E)
                m_escape = Escape::None;
            continue;
        }
        switch (c) {
        case 0x1B:
            m_escape = Escape::Start;
            break;
        case '\r':
        case '\n':
            out += enter();
            break;
        case 0x03: // Ctrl-C
            m_line.clear();
            if (m_stage == Stage::Password)
                m_stage = Stage::Login;
            out += "^C\r\n" + prompt();
            break;
        case 0x0C: // Ctrl-L
            out += "\x1b[H\x1b[2J" + prompt() + (m_stage == Stage::Password ? std::string() : m_line);
            break;
        case 0x7F:
        case 0x08:
            if (!m_line.empty()) {
                // Drop a whole UTF-8 character, not one byte of it.
                do
                    m_line.pop_back();
                while (!m_line.empty() && (static_cast<unsigned char>(m_line.back()) & 0xC0) == 0x80);
                if (m_stage != Stage::Password)
                    out += "\b \b";
            }
            break;
        default:
            if (c < 0x20 || m_line.size() >= 4096)
                break;
            m_line += ch;
            if (m_stage != Stage::Password)
                out += ch;
        }
    }
    return out;
}

ApiResult<void> check_console_target(VmInventory& inventory, std::string_view vm)
{
    // A libvirt domain as it is now: the last read may be seconds old, and
    // a guest started by other means since is running all the same.
    std::string state;
    auto entry = inventory.read_entry(vm);
    if (entry) {
        state = entry->record.value("state", "");
    } else if (entry.error().status != 404) {
        return std::unexpected(entry.error());
    }
    auto record = inventory.get(vm);
    if (!record)
        return std::unexpected(record.error());
    if (!entry)
        state = record->value("state", "");
    if (state != "running")
        return api_error(409, std::string(vm) + " is " + state + "; start it to attach a console");
    if (record->contains("provider"))
        return api_error(409, std::string(vm) + " is a cloud instance; use SSH");
    return {};
}

// One attached demo console: its simulated guest and where its output
// goes. Shared by its channel and the backend, which closes it when the
// guest stops.
struct DemoConsoleSession {
    DemoConsoleSession(DemoConsole c, ConsoleSink s)
        : console(std::move(c))
        , sink(std::move(s))
    {
    }

    void end(std::string reason)
    {
        if (ended.exchange(true))
            return;
        if (sink.closed)
            sink.closed(std::move(reason));
    }

    std::mutex mutex; // guards console
    DemoConsole console;
    ConsoleSink sink;
    std::atomic<bool> ended { false };
};

namespace {

class DemoConsoleChannel final : public ConsoleChannel {
public:
    DemoConsoleChannel(std::string vm, std::shared_ptr<DemoConsoleSession> session, AgentInstalled agent_installed)
        : m_vm(std::move(vm))
        , m_session(std::move(session))
        , m_agent_installed(std::move(agent_installed))
    {
    }

    void send(std::string_view input) override
    {
        if (m_session->ended)
            return;
        std::string out;
        bool installed = false;
        {
            std::lock_guard lock(m_session->mutex);
            out = m_session->console.input(input);
            installed = m_session->console.take_agent_install();
        }
        if (!out.empty())
            m_session->sink.output(std::move(out));
        // The demo's hypervisor is in-process, so recording it here is quick.
        if (installed && m_agent_installed)
            m_agent_installed(m_vm);
    }

    void resize(int, int) override { }
    void close() override { m_session->ended = true; }

private:
    std::string m_vm;
    std::shared_ptr<DemoConsoleSession> m_session;
    AgentInstalled m_agent_installed;
};

std::string os_line_for(const nlohmann::json& record)
{
    std::string os = record.value("os_id", "");
    std::string version = record.value("os_version", "");
    if (os == "ubuntu")
        return "Ubuntu " + (version.empty() ? std::string("24.04") : version) + " LTS";
    if (os == "fedora")
        return "Fedora Linux " + version;
    if (os == "debian")
        return "Debian GNU/Linux " + version;
    return "Linux";
}

}

DemoConsoleBackend::DemoConsoleBackend(VmInventory& inventory, AgentInstalled agent_installed)
    : m_inventory(inventory)
    , m_agent_installed(std::move(agent_installed))
{
    m_listener = m_inventory.add_stop_listener([this](const std::string& vm) { guest_stopped(vm); });
}

DemoConsoleBackend::~DemoConsoleBackend()
{
    m_inventory.remove_stop_listener(m_listener);
}

void DemoConsoleBackend::guest_stopped(const std::string& vm)
{
    std::vector<std::shared_ptr<DemoConsoleSession>> ending;
    {
        std::lock_guard lock(m_mutex);
        auto [from, to] = m_sessions.equal_range(vm);
        for (auto it = from; it != to; ++it)
            if (auto session = it->second.lock())
                ending.push_back(std::move(session));
        m_sessions.erase(from, to);
    }
    for (auto& session : ending)
        session->end(vm + " stopped");
}

ApiResult<std::unique_ptr<ConsoleChannel>> DemoConsoleBackend::attach(std::string_view vm, ConsoleSink sink)
{
    if (auto ok = check_console_target(m_inventory, vm); !ok)
        return std::unexpected(ok.error());
    auto record = m_inventory.get(vm);
    DemoConsole console(std::string(vm), os_line_for(record ? *record : nlohmann::json::object()));
    std::string greeting = console.greeting();
    sink.output(console_banner(vm));
    sink.output(greeting);
    auto session = std::make_shared<DemoConsoleSession>(std::move(console), std::move(sink));
    {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_sessions, [](auto& s) { return s.second.expired(); });
        m_sessions.emplace(std::string(vm), session);
    }
    return std::make_unique<DemoConsoleChannel>(std::string(vm), std::move(session), m_agent_installed);
}

}
