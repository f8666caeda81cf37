#include "libvirt/libvirt_suite.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

namespace vellmoor::host_api::testing {

namespace {

namespace fs = std::filesystem;

const fs::path suite_dir = LIBVIRT_SUITE_DIR;
const fs::path guest_cache = LIBVIRT_GUEST_CACHE;
// Our test domains share this prefix, so that what an interrupted run left
// behind is found and removed by the next one.
constexpr std::string_view domain_prefix = "vellmoor-test-";
const fs::path images_dir = "/var/lib/libvirt/images";

bool on_path(const std::string& program)
{
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    // Daemons live in sbin, which a user's PATH may leave out.
    path += ":/usr/sbin:/sbin";
    std::stringstream dirs(path);
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && ::access((fs::path(dir) / program).c_str(), X_OK) == 0)
            return true;
    return false;
}

std::string tail_of(const fs::path& file, std::size_t bytes)
{
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.size() > bytes ? text.substr(text.size() - bytes) : text;
}

std::string guest_domain_xml(const fs::path& dir)
{
    std::string d = dir.string();
    return "<domain type='qemu'>\n"
           "  <name>"
        + std::string(LibvirtSuite::guest) + "</name>\n"
        + "  <memory unit='MiB'>" + std::to_string(LibvirtSuite::guest_memory_mb) + "</memory>\n"
        + "  <vcpu>1</vcpu>\n"
          "  <os>\n"
          "    <type arch='x86_64' machine='pc'>hvm</type>\n"
          "    <kernel>"
        + d + "/vmlinuz</kernel>\n"
              "    <initrd>"
        + d + "/initramfs.cpio.gz</initrd>\n"
              "    <cmdline>console=ttyS0 quiet</cmdline>\n"
              "  </os>\n"
              "  <features><acpi/></features>\n"
              "  <on_poweroff>destroy</on_poweroff>\n"
              "  <on_reboot>restart</on_reboot>\n"
              "  <on_crash>destroy</on_crash>\n"
              "  <devices>\n"
              "    <disk type='file' device='disk'>\n"
              "      <driver name='qemu' type='qcow2'/>\n"
              "      <source file='"
        + d + "/disk.qcow2'/>\n"
              "      <target dev='vda' bus='virtio'/>\n"
              "    </disk>\n"
              "    <controller type='usb' model='none'/>\n"
              "    <serial type='pty'>\n"
              "      <log file='"
        + d + "/serial.log' append='off'/>\n"
              "      <target port='0'/>\n"
              "    </serial>\n"
              "    <console type='pty'><target type='serial' port='0'/></console>\n"
              "    <panic model='isa'/>\n"
              "    <memballoon model='none'/>\n"
              "  </devices>\n"
              "</domain>\n";
}

}

CommandResult virsh(std::vector<std::string> args)
{
    args.insert(args.begin(), { "virsh", "-q", "-c", std::string(LibvirtSuite::uri) });
    return run_command(std::move(args));
}

std::string libvirt_state(std::string_view domain)
{
    auto r = virsh({ "domstate", "--reason", std::string(domain) });
    std::string s = r.output;
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

LibvirtSuite& LibvirtSuite::get()
{
    static LibvirtSuite* suite = static_cast<LibvirtSuite*>(::testing::AddGlobalTestEnvironment(new LibvirtSuite));
    return *suite;
}

namespace {

// Registered before main runs, so that its set-up precedes every test and
// a skip there skips them all with one message.
[[maybe_unused]] LibvirtSuite& registered = LibvirtSuite::get();

}

void LibvirtSuite::SetUp()
{
    m_started = std::chrono::steady_clock::now();

    std::vector<std::string> missing;
    for (const char* tool : { "qemu-system-x86_64", "qemu-img", "libvirtd", "virtlogd", "virsh" })
        if (!on_path(tool))
            missing.push_back(tool);
    if (!missing.empty()) {
        std::string list;
        for (auto& m : missing)
            list += (list.empty() ? "" : ", ") + m;
        GTEST_SKIP() << "this machine cannot run QEMU under libvirt (missing " << list << "); scripts/install-deps.sh installs what it needs";
    }

    // Without root the suite can neither start the daemons nor reach the
    // system connection unless a libvirtd already lets this user in.
    if (::geteuid() != 0 && virsh({ "version" }).exit_code != 0)
        GTEST_SKIP() << "this machine cannot run QEMU under libvirt for this user (not root, and no libvirtd answers on " << uri << ")";

    // Runs from other build folders use the same libvirtd and domain names.
    m_lock_fd = ::open("/tmp/vellmoor-libvirt-suite.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(m_lock_fd, 0);
    ASSERT_EQ(::flock(m_lock_fd, LOCK_EX), 0);

    auto guest_made = run_command({ (suite_dir / "make-guest.sh").string(), guest_cache.string() });
    ASSERT_EQ(guest_made.exit_code, 0) << guest_made.output;

    char pattern[] = "/tmp/vellmoor-libvirt-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    m_run_dir = pattern;
    // QEMU runs as its own user and reads the kernel, initramfs and disk
    // from here.
    ::chmod(m_run_dir.c_str(), 0755);
    std::error_code ec;
    fs::copy_file(guest_cache / "vmlinuz", m_run_dir / "vmlinuz", ec);
    ASSERT_FALSE(ec) << ec.message();
    fs::copy_file(guest_cache / "initramfs.cpio.gz", m_run_dir / "initramfs.cpio.gz", ec);
    ASSERT_FALSE(ec) << ec.message();
    auto disk = run_command({ "qemu-img", "create", "-q", "-f", "qcow2", (m_run_dir / "disk.qcow2").string(), "64M" });
    ASSERT_EQ(disk.exit_code, 0) << disk.output;

    m_daemon_state = m_run_dir / "daemons";
    auto up = run_command({ (suite_dir / "libvirt-daemons.sh").string(), "up", m_daemon_state.string() });
    ASSERT_EQ(up.exit_code, 0) << up.output;
    m_daemons_up = true;

    auto names = virsh({ "list", "--all", "--name" });
    std::stringstream lines(names.output);
    for (std::string name; std::getline(lines, name);)
        if (name.starts_with(domain_prefix))
            remove_domain(name);
    for (auto& leftover : fs::directory_iterator(images_dir, ec))
        if (leftover.path().filename().string().starts_with(domain_prefix))
            fs::remove(leftover.path(), ec);

    {
        std::ofstream(m_run_dir / "guest.xml") << guest_domain_xml(m_run_dir);
    }
    auto defined = virsh({ "define", (m_run_dir / "guest.xml").string() });
    ASSERT_EQ(defined.exit_code, 0) << defined.output;

    start_host_api();
}

void LibvirtSuite::TearDown()
{
    stop_host_api();
    if (m_daemons_up) {
        remove_domain(std::string(guest));
        for (auto& name : m_extra_domains)
            remove_domain(name);
        auto down = run_command({ (suite_dir / "libvirt-daemons.sh").string(), "down", m_daemon_state.string() });
        EXPECT_EQ(down.exit_code, 0) << down.output;
    }
    if (!m_run_dir.empty()) {
        std::error_code ec;
        fs::remove_all(m_run_dir, ec);
    }
    if (m_lock_fd >= 0) {
        ::close(m_lock_fd);
        std::printf("[ timing   ] libvirt suite: %.1f s in all, set-up and clean-up included\n",
            std::chrono::duration<double>(std::chrono::steady_clock::now() - m_started).count());
    }
}

void LibvirtSuite::start_host_api()
{
    m_host_api = std::make_unique<Process>(
        // Sampled every second, so the suite's minute of guest life leaves a history.
        std::vector<std::string> { HOST_API_BINARY, "--libvirt-uri", std::string(uri), "--listen", "127.0.0.1:0", "--state-dir", (m_run_dir / "state").string(),
            "--sample-interval", "1" },
        m_run_dir / "host-api.log");
    std::string line = m_host_api->first_line();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(line, m, std::regex("listening on http://127\\.0\\.0\\.1:(\\d+) \\(libvirt qemu:///system"))) << line << host_api_log_tail();
    m_port = static_cast<unsigned short>(std::stoi(m[1]));
}

void LibvirtSuite::stop_host_api()
{
    if (!m_host_api)
        return;
    EXPECT_EQ(m_host_api->stop(SIGTERM, std::chrono::seconds(10)), 0) << host_api_log_tail();
    m_host_api.reset();
    m_port = 0;
}

void LibvirtSuite::restart_host_api()
{
    stop_host_api();
    start_host_api();
}

void LibvirtSuite::remove_domain(const std::string& name)
{
    (void)virsh({ "destroy", name });
    (void)virsh({ "undefine", name, "--snapshots-metadata", "--managed-save" });
}

bool LibvirtSuite::owns_libvirtd() const
{
    std::ifstream in(m_daemon_state);
    for (std::string line; std::getline(in, line);)
        if (line == "direct libvirtd")
            return true;
    return false;
}

CommandResult LibvirtSuite::stop_libvirtd()
{
    return run_command({ (suite_dir / "libvirt-daemons.sh").string(), "stop-libvirtd", m_daemon_state.string() });
}

CommandResult LibvirtSuite::start_libvirtd()
{
    return run_command({ (suite_dir / "libvirt-daemons.sh").string(), "start-libvirtd", m_daemon_state.string() });
}

std::string LibvirtSuite::serial_log_tail() const
{
    return "\n--- guest serial log (tail) ---\n" + tail_of(m_run_dir / "serial.log", 2000);
}

std::string LibvirtSuite::host_api_log_tail() const
{
    return "\n--- host API standard error (tail) ---\n" + tail_of(m_run_dir / "host-api.log", 2000);
}

}
