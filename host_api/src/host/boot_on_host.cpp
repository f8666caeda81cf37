#include "host/boot_on_host.h"

#include "app/file_util.h"
#include "host/process.h"

#include <nlohmann/json.hpp>

namespace vellmoor::host_api {

namespace {

std::string first_line(std::string text)
{
    auto nl = text.find('\n');
    if (nl != std::string::npos)
        text.resize(nl);
    return text;
}

class SystemdBootControl final : public BootControl {
public:
    SystemdBootControl(std::string user, CommandRunner run)
        : m_user(std::move(user))
        , m_run(std::move(run))
    {
        if (!m_run)
            m_run = [](const std::vector<std::string>& argv) {
                auto r = run_process(argv, std::chrono::seconds(15));
                return std::pair<int, std::string>(r.exit_code, r.output);
            };
    }

    BootState state() override
    {
        BootState s;
        auto [linger_rc, linger_out] = m_run({ "loginctl", "show-user", m_user, "--property=Linger", "--value" });
        s.linger = linger_rc == 0 && first_line(linger_out) == "yes";
        auto [unit_rc, unit_out] = m_run({ "systemctl", "--user", "is-enabled", std::string(kHostApiUnit) });
        s.unit_enabled = unit_rc == 0 && first_line(unit_out) == "enabled";
        return s;
    }

    ApiResult<void> set(bool enabled) override
    {
        std::vector<std::string> unit { "systemctl", "--user", enabled ? "enable" : "disable", std::string(kHostApiUnit) };
        std::vector<std::string> linger { "loginctl", enabled ? "enable-linger" : "disable-linger", m_user };
        for (auto* argv : { &unit, &linger }) {
            auto [rc, out] = m_run(*argv);
            if (rc != 0)
                return api_error(500, (*argv)[0] + " " + (*argv)[1] + " failed: " + first_line(out));
        }
        return {};
    }

private:
    std::string m_user;
    CommandRunner m_run;
};

class DemoBootControl final : public BootControl {
public:
    explicit DemoBootControl(std::filesystem::path file)
        : m_file(std::move(file))
    {
    }

    BootState state() override
    {
        std::lock_guard lock(m_mutex);
        BootState s;
        if (auto text = read_file(m_file)) {
            auto j = nlohmann::json::parse(*text, nullptr, false);
            if (j.is_object()) {
                s.linger = j.value("linger", false);
                s.unit_enabled = j.value("unit_enabled", false);
            }
        }
        return s;
    }

    ApiResult<void> set(bool enabled) override
    {
        std::lock_guard lock(m_mutex);
        nlohmann::json j { { "linger", enabled }, { "unit_enabled", enabled } };
        if (auto written = write_file_atomically(m_file, j.dump() + "\n"); !written)
            return api_error(500, written.error());
        return {};
    }

private:
    std::filesystem::path m_file;
    std::mutex m_mutex; // guards the file
};

}

std::unique_ptr<BootControl> make_systemd_boot_control(std::string user, CommandRunner run)
{
    return std::make_unique<SystemdBootControl>(std::move(user), std::move(run));
}

std::unique_ptr<BootControl> make_demo_boot_control(std::filesystem::path file)
{
    return std::make_unique<DemoBootControl>(std::move(file));
}

}
