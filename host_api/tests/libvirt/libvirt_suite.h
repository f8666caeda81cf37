#pragma once

#include "test_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vellmoor::host_api::testing {

// Everything the real-hypervisor tests stand on, set up once for the whole
// binary: libvirt's system daemons (started when they are not running),
// the guest (kernel and initramfs from the build folder's cache, a fresh
// qcow2 disk) defined as a shut-off domain, and the program under test on a
// free loopback port with a throw-away state folder. The guest is booted by
// the tests, not here.
class LibvirtSuite : public ::testing::Environment {
public:
    static constexpr std::string_view uri = "qemu:///system";
    static constexpr std::string_view guest = "vellmoor-test-guest";
    // The guest's own lines, printed by its init.
    static constexpr std::string_view guest_banner = "*** Vellmoor test guest up: disk vda 64 MiB ***";
    static constexpr std::string_view guest_power_off = "*** Vellmoor test guest: power button, powering off ***";
    static constexpr std::string_view guest_prompt = "guest# ";
    static constexpr int guest_memory_mb = 128;

    static LibvirtSuite& get();

    void SetUp() override;
    void TearDown() override;

    unsigned short port() const { return m_port; }
    const std::filesystem::path& run_dir() const { return m_run_dir; }

    // Stops the program and starts it again on the same state folder.
    void restart_host_api();

    // libvirtd goes away and comes back; only where this suite started it
    // directly (a daemon found running is not the suite's to stop).
    bool owns_libvirtd() const;
    CommandResult stop_libvirtd();
    CommandResult start_libvirtd();

    // Domains a test defines besides the guest; removed at the end whatever
    // happened to the test.
    void forget_afterwards(std::string name) { m_extra_domains.push_back(std::move(name)); }

    // For failure messages: the tail of the guest's serial log and of the
    // program's standard error.
    std::string serial_log_tail() const;
    std::string host_api_log_tail() const;

private:
    void start_host_api();
    void stop_host_api();
    void remove_domain(const std::string& name);

    std::chrono::steady_clock::time_point m_started;
    int m_lock_fd = -1;
    bool m_daemons_up = false;
    std::filesystem::path m_run_dir;
    std::filesystem::path m_daemon_state;
    std::unique_ptr<Process> m_host_api;
    unsigned short m_port = 0;
    std::vector<std::string> m_extra_domains;
};

CommandResult virsh(std::vector<std::string> args);

// libvirt's own view of a domain: "running (booted)", "shut off (crashed)"...
std::string libvirt_state(std::string_view domain);

}
